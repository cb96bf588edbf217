// "Thales Navigation Skip": writes nothing of its own; image block n lands on
// the good block with n good blocks before it, as in "Skip Bad Blocks".
#include "skip/BBMgr_Skip.h"

class BBMgr_Thales_Nav_Skip : public SchemeClass<BBMgr_Thales_Nav_Skip, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Thales_Nav_Skip: dtor\n";
};

BB_SCHEME(BBMgr_Thales_Nav_Skip, BBMgr_Thales_Nav_Skip, 23, "Thales Navigation Skip");
