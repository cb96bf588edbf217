// "Skip With Monahans ECC": writes nothing of its own; image block n lands on
// the good block with n good blocks before it, as in "Skip Bad Blocks".
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_Monahans_ECC : public SchemeClass<BBMgr_Skip_Monahans_ECC, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_Skip_Monahans_ECC: dtor\n";
};

BB_SCHEME(BBMgr_Skip_Monahans_ECC, BBMgr_Skip_Monahans_ECC, 192, "Skip With Monahans ECC");
