// "Skip bad blocks MLC3": the whole-device skip that leaves out, while
// programming, every page whose image data is blank.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC3_H
#define BBM_SKIP_BBMGR_SKIP_MLC3_H

#include "SchemeCtor.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_MLC3 : public BBMgr_Skip {
public:
    BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_MLC3() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The image page, common to all sockets; in a program job a page of all
    // 0xFF (main and spare) gets no data, so it receives no program cycle.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
};

#endif
