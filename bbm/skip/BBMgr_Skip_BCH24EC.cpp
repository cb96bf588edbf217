// "Skip BCH24-EC": writes nothing of its own; image block n lands on the good
// block with n good blocks before it, as in "Skip Bad Blocks".
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public SchemeClass<BBMgr_Skip_BCH24EC, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip_BCH24EC: dtor\n";
};

BB_SCHEME(BBMgr_Skip_BCH24EC, BBMgr_Skip_BCH24EC, 251, "Skip BCH24-EC");
