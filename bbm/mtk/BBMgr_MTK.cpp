// "MTK File Trans format": the MediaTek layout of MtkLayout.h with four
// settings a partition ("MTK Partition n Start", "... Size", "... CodeFlag",
// "... MFlag"); the code area skips bad blocks from block 0, the partition
// list at the last page of partition 2's first block counts in 16 bits, and
// every built page carries first-generation spare ECC.
#include "mtk/MtkLayout.h"

class BBMgr_MTK : public SchemeClass<BBMgr_MTK, MtkLayout> {
public:
    BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, false) {}
    static constexpr const char* kDtorText = "BBMgr_MTK: dtor\n";
};

BB_SCHEME(BBMgr_MTK, BBMgr_MTK, 0x63, "MTK File Trans format");
