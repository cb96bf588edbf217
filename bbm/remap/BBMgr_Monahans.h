// "Monahans BBM": the relocation table in the last page of block 0, with the
// 6-byte Hamming code of its sectors in the table page's spare area.
#ifndef BBM_REMAP_BBMGR_MONAHANS_H
#define BBM_REMAP_BBMGR_MONAHANS_H

#include "remap/MonahansReloc.h"

class BBMgr_Monahans : public MonahansReloc {
public:
    BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

protected:
    void TableSpareSet(uint8_t* page) override;
    bool TableSpareFits() const override;
    bool TableCodeAvailable() const override;
};

#endif
