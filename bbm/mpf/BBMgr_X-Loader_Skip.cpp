// "X-Loader Skip": "Generic Multiple Partition" under another name and ID;
// it places, selects, reports and marks exactly as that scheme.
#include "BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_XLoader_Skip() override {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_XLoader_Skip, p); }
};

static const char* _BBSchemeName = "X-Loader Skip";
static const char* _BBFileName = "..\\BBMgr_X-Loader_Skip.cpp";
static uint32_t _BBUniqueID = 114;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_XLoader_Skip::Construct;
BB_SCHEME_REGISTRATION(BBMgr_X_Loader_Skip)
