// "Monahans with BCH ECC": the relocation table of "Monahans BBM" whose
// table page carries the boot ROM's 30-byte BCH parity.
#ifndef BBM_REMAP_BBMGR_MONAHANS_WITH_BCH_ECC_H
#define BBM_REMAP_BBMGR_MONAHANS_WITH_BCH_ECC_H

#include "remap/MonahansReloc.h"

class BBMgr_Monahans_with_BCH_ECC : public MonahansReloc {
public:
    BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Monahans_with_BCH_ECC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;

protected:
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;

private:
    uint8_t* m_scratch_p;   // 16-bit bus: the page's first bytes in device order
};

#endif
