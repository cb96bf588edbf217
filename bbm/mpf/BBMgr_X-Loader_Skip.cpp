// "X-Loader Skip": "Generic Multiple Partition" under another name and ID;
// it places, selects, reports and marks exactly as that scheme.
#include "BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public SchemeClass<BBMgr_XLoader_Skip, BBMgr_GenericMPF> {
public:
    static constexpr const char* kDtorText = nullptr;
    BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS) {}
};

BB_SCHEME(BBMgr_X_Loader_Skip, BBMgr_XLoader_Skip, 114, "X-Loader Skip");
