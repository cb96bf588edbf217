// "Techsonic Mode5 style": with "device blocks offset" 0 the last image
// block programmed is the table block, on the socket's first good block;
// every page of it is the socket's table page:
//   0..12    "NAND002GMODE5", no terminator
//   13       0x00
//   14..15   FF FF
//   16..17   listed bad blocks + 1, u16 little-endian
//   18..19   00 00
//   20 + 2i  bad block i, u16 little-endian, in list order
//   then     0xFF to the end of the page
// Placement and refusals as Mode4.
#include "skip/BBMgr_MODE4.h"

class BBMgr_MODE5 : public SchemeClass<BBMgr_MODE5, BBMgr_MODE4> {
public:
    static constexpr const char* kDtorText = "BBMgr_MODE5: dtor\n";
    BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS);

    // Mode4's set-up, then the table block selected and committed.
    void Initialize() override;
    // The image blocks when they are fewer than the usable blocks; otherwise
    // the usable blocks, plus the table block when the offset is 0.
    uint32_t NumBlocksProgGet() override;
};

// The table page, as drawn above; slot 0 is the count, as in Mode4's.
enum { MODE5_LIST_AT = 20 };
static const TableField kMode5Fields[] = {
    TableText(0, "NAND002GMODE5", 13),
    TableConst(13, 1, 0x00),
    TableSlot(16, 2, 0, TABLE_LE),
    TableConst(18, 2, 0x0000),
    TableList(MODE5_LIST_AT, 2, TABLE_LE),
};
static const TableLayout kMode5Layout = TABLE_LAYOUT(0xFF, kMode5Fields);

BBMgr_MODE5::BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS, &kMode5Layout, MODE5_LIST_AT) {}

void BBMgr_MODE5::Initialize()
{
    BBMgr_MODE4::Initialize();
    uint32_t n = NumBlocksProgGet();
    if (n == 0)
        return;
    SelectBlocks(SELECT_PROGRAM | SELECT_ERASE, n - 1, n, true);
}

uint32_t BBMgr_MODE5::NumBlocksProgGet()
{
    uint32_t usable = UsableBlocks();
    if (m_img_blocks < usable)
        return m_img_blocks;
    return m_blocks_offset == 0 ? usable + 1 : usable;
}

BB_SCHEME(BBMgr_MODE5, BBMgr_MODE5, 72, "Techsonic Mode5 style");
