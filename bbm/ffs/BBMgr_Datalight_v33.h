// "Datalight FlashFX Pro 3.3": see BBMgr_Datalight_v33.cpp.
#ifndef BBM_FFS_BBMGR_DATALIGHT_V33_H
#define BBM_FFS_BBMGR_DATALIGHT_V33_H

#include "ffs/DbbmHeader.h"

class BBMgrDatalight_v33 : public SchemeClass<BBMgrDatalight_v33, DbbmScheme> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgrDatalight_v33: dtor\n";

    // Reserve D * 24 / 1024; the header rides on image block I - 2.
    void Initialize() override { DbbmSetUp(24, 2); }
};

#endif
