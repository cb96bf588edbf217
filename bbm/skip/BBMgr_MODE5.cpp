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
#include "BBMgr_MODE5.h"

#include "dbgcon.h"

static const char* _BBSchemeName = "Techsonic Mode5 style";
static const char* _BBFileName = "..\\BBMgr_MODE5.cpp";
static uint32_t _BBUniqueID = 72;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_MODE5::Construct;
BB_SCHEME_REGISTRATION(BBMgr_MODE5)

BBMgr_MODE5::BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : BBMgr_MODE4(BB_SCHEME_CTOR_ARGS, "NAND002GMODE5", 2) {}

BBMgr_MODE5::~BBMgr_MODE5() { dbgprintf("BBMgr_MODE5: dtor\n"); }

BadBlockMgr* BBMgr_MODE5::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_MODE5, p); }

void BBMgr_MODE5::Initialize()
{
    BBMgr_MODE4::Initialize();
    uint32_t n = NumBlocksProgGet();
    if (n == 0)
        return;
    m_api_p->BlockSelectSet(1, n - 1, true);
    m_api_p->BlockSelectSet(0, n - 1, true);
    m_api_p->BlockSelectCommit();
}

uint32_t BBMgr_MODE5::NumBlocksProgGet()
{
    uint32_t usable = UsableBlocks();
    if (m_img_blocks < usable)
        return m_img_blocks;
    return m_blocks_offset == 0 ? usable + 1 : usable;
}
