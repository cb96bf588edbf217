// "Techsonic Mode5 style": the Mode4 layout with a 16-bit count, a table
// block only when the image fills the usable area or takes its last image
// block, and the table block selected for programming and erasing.
#ifndef BBM_SKIP_BBMGR_MODE5_H
#define BBM_SKIP_BBMGR_MODE5_H

#include "skip/BBMgr_MODE4.h"

class BBMgr_MODE5 : public BBMgr_MODE4 {
public:
    BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MODE5() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Mode4's set-up, then the table block selected and committed.
    void Initialize() override;
    // The image blocks when they are fewer than the usable blocks; otherwise
    // the usable blocks, plus the table block when the offset is 0.
    uint32_t NumBlocksProgGet() override;
};

#endif
