// "Monahans with InternalECC": the relocation table of "Monahans BBM" for a
// device that writes every block with its on-chip ECC.
#ifndef BBM_REMAP_BBMGR_MONAHANS_INTERNALECC_H
#define BBM_REMAP_BBMGR_MONAHANS_INTERNALECC_H

#include "remap/MonahansReloc.h"

class BBMgr_Monahans_InternalECC : public MonahansReloc {
public:
    BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // 15 for every block: all four sockets use the on-chip ECC.
    int QueryExpOnChipECCState(int block) override;

protected:
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
};

#endif
