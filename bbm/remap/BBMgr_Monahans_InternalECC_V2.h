// "Monahans with InternalECC V2": the relocation table of "Monahans BBM" for
// a device whose first blocks are written without its on-chip ECC.
#ifndef BBM_REMAP_BBMGR_MONAHANS_INTERNALECC_V2_H
#define BBM_REMAP_BBMGR_MONAHANS_INTERNALECC_V2_H

#include "remap/MonahansReloc.h"

class BBMgr_Monahans_InternalECC_V2 : public MonahansReloc {
public:
    BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // 0 (no socket uses the on-chip ECC) below "OMAP ECC Block Cnt", 15
    // (all four do) from there on.
    int QueryExpOnChipECCState(int block) override;

protected:
    void ReadEarlySettings() override;
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
    bool TableCodeAvailable() const override;

private:
    uint32_t m_omap_ecc_blk_cnt;   // leading blocks written without on-chip ECC, compared signed
};

#endif
