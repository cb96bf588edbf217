// "Techsonic Mode4 style": with "device blocks offset" 0 the table block is
// the last image block programmed and lands on the socket's first good
// block; every page of it, main and spare, is the socket's table page:
//   0..12    "NAND128MMODE4", no terminator
//   13       0x00
//   14..15   FF FF
//   16       listed bad blocks + 1, modulo 256
//   17..18   00 00
//   19 + 2i  bad block i, u16 little-endian, in list order
//   then     0xFF to the end of the page
// Data image block n lands on the good block with n + offset + 1 good
// blocks before it. A socket whose last data block would run past the device
// is refused on its own.
#include "BBMgr_MODE4.h"

static const char* const kFile = "BBMgr_MODE4.cpp";

const char* BBMgr_MODE4::m_spec_func_offset = "device blocks offset";

// The table page, as drawn above.
enum { MODE4_SLOT_COUNT = 0, MODE4_LIST_AT = 19 };
static const TableField kMode4Fields[] = {
    TableText(0, "NAND128MMODE4", 13),
    TableConst(13, 1, 0x00),
    TableSlot(16, 1, MODE4_SLOT_COUNT),
    TableConst(17, 2, 0x0000),
    TableList(MODE4_LIST_AT, 2, TABLE_LE),
};
static const TableLayout kMode4Layout = TABLE_LAYOUT(0xFF, kMode4Fields);

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS), m_blocks_offset(0), m_layout_p(&kMode4Layout), m_list_at(MODE4_LIST_AT)
{
}

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS, const TableLayout* layout, uint32_t list_at)
    : SchemeClass(BB_SCHEME_CTOR_ARGS), m_blocks_offset(0), m_layout_p(layout), m_list_at(list_at)
{
}

void BBMgr_MODE4::Initialize()
{
    BadBlockMgr::Initialize();
    m_table_page.Take(m_api_p, SocketPages::FROM_HEAP, m_page_sz_bytes, 0xFF);
    m_blocks_offset = SettingGet(m_spec_func_offset, 0);
}

uint32_t BBMgr_MODE4::UsableBlocks() const
{
    uint64_t reserved = static_cast<uint64_t>(m_blocks_offset) + m_blk_bad_max;
    return reserved < m_dev_blocks ? m_dev_blocks - static_cast<uint32_t>(reserved) : 0;
}

uint32_t BBMgr_MODE4::NumBlocksProgGet()
{
    uint32_t usable = UsableBlocks();
    uint32_t n = m_img_blocks < usable ? m_img_blocks : usable;
    return m_blocks_offset == 0 ? n + 1 : n;
}

uint32_t BBMgr_MODE4::NumBlocksReadGet()
{
    uint32_t usable = UsableBlocks();
    return m_img_blocks < usable ? m_img_blocks : usable;
}

bool BBMgr_MODE4::IsTableBlock(uint32_t img_block)
{
    return m_blocks_offset == 0 && img_block + 1 == NumBlocksProgGet();
}

void BBMgr_MODE4::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (IsTableBlock(img_block)) {
        SkipTranslate(0, dev_block, 0, false);
        return;
    }
    SkipTranslate(static_cast<uint32_t>(static_cast<uint64_t>(img_block) + m_blocks_offset + 1 > 0xFFFFFFFFu
                                            ? 0xFFFFFFFFu
                                            : img_block + m_blocks_offset + 1),
                  dev_block, 0, false);
}

void BBMgr_MODE4::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                              ImagePageInfo& win)
{
    if (block > NumBlocksProgGet() || page > m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (IsTableBlock(block) && m_table_page.Exists()) {
        m_table_page.Hand(mode, data);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
}

void BBMgr_MODE4::BuildTablePage(uint32_t s)
{
    TableValues v;
    BadBlocksAsList(s, v);
    v.slot[MODE4_SLOT_COUNT] = v.list_count + 1;
    TablePage::Write(m_table_page.Page(s), m_table_page.Bytes(), *m_layout_p, v);
}

bool BBMgr_MODE4::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    uint32_t n = NumBlocksProgGet();
    uint32_t data_blocks = m_blocks_offset == 0 ? n - 1 : n;
    if (data_blocks > 0 &&
        RefuseUnplaceable(data_blocks - 1 + m_blocks_offset + 1, 0, m_dev_blocks))
        stop = true;
    uint32_t room = m_page_sz_bytes > m_list_at ? (m_page_sz_bytes - m_list_at) / 2 : 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        BuildTablePage(s);
        if (m_blocks_offset != 0 || BadBlocks(s).Count() <= room || IsRefused(s))
            continue;
        // A table that cannot list every bad block would let the socket's
        // firmware use one.
        if (RefuseSocketFor(s, "Bad block table does not fit one page"))
            stop = true;
    }
    return stop;
}

BB_SCHEME(BBMgr_MODE4, BBMgr_MODE4, 53, "Techsonic Mode4 style");
