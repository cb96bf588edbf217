// "Qualcomm MSM6100 style": "Skip Bad Blocks" under another name and ID; the
// base of the multi-partition and EFS scheme families.
#ifndef BBM_SKIP_BBMGR_QUALCOMM_H
#define BBM_SKIP_BBMGR_QUALCOMM_H

#include "skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public SchemeClass<BBMgr_Qualcomm, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Qualcomm: dtor\n";

    // The image data needs no preparation in this family's base.
    void NewImageDataNotify() override {}
};

#endif
