// "Monahans with AtmelECC": the relocation table of "Monahans BBM" whose
// table page carries two SmartMedia-style 3-byte codes per sector.
#ifndef BBM_REMAP_BBMGR_MONAHANS_ATMELECC_H
#define BBM_REMAP_BBMGR_MONAHANS_ATMELECC_H

#include "remap/MonahansReloc.h"

class BBMgr_Monahans_AtmelECC : public MonahansReloc {
public:
    BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

protected:
    void ReadSpareSettings() override;
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
    bool TableCodeAvailable() const override;

private:
    uint8_t m_ecc_byte_swap;   // "ECC Byte Swap Enable": 16-bit bus, codes in buffer order
};

#endif
