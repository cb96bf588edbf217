// "MTK File Trans format": the MediaTek layout of MtkLayout.h with four
// settings a partition ("MTK Partition n Start", "... Size", "... CodeFlag",
// "... MFlag"); the code area skips bad blocks from block 0, the partition
// list at the last page of partition 2's first block counts in 16 bits, and
// every built page carries first-generation spare ECC.
#include "mtk/MtkLayout.h"

#include "SchemeCtor.h"
#include "dbgcon.h"

class BBMgr_MTK : public MtkLayout {
public:
    BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : MtkLayout(BB_SCHEME_CTOR_ARGS, false) {}
    ~BBMgr_MTK() override { dbgprintf("BBMgr_MTK: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_MTK, p); }
};

static const char* _BBSchemeName = "MTK File Trans format";
static const char* _BBFileName = "..\\BBMgr_MTK.cpp";
static uint32_t _BBUniqueID = 0x63;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_MTK::Construct;
BB_SCHEME_REGISTRATION(BBMgr_MTK)
