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

#include <stdio.h>
#include <string.h>

#include "dbgcon.h"

static const char* const kFile = "BBMgr_MODE4.cpp";

static const char* _BBSchemeName = "Techsonic Mode4 style";
static const char* _BBFileName = "..\\BBMgr_MODE4.cpp";
static uint32_t _BBUniqueID = 53;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_MODE4::Construct;
BB_SCHEME_REGISTRATION(BBMgr_MODE4)

const char* BBMgr_MODE4::m_spec_func_offset = "device blocks offset";

enum { HEADER_BYTES = 13, COUNT_OFFSET = 16 };

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_blocks_offset(0), m_header_p("NAND128MMODE4"), m_count_bytes(1)
{
}

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS, const char* header, uint32_t count_bytes)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_blocks_offset(0), m_header_p(header), m_count_bytes(count_bytes)
{
}

BBMgr_MODE4::~BBMgr_MODE4()
{
    dbgprintf("BBMgr_MODE4: dtor\n");
    m_table_page.Release(m_api_p);
}

BadBlockMgr* BBMgr_MODE4::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_MODE4, p); }

void BBMgr_MODE4::Initialize()
{
    BadBlockMgr::Initialize();
    m_table_page.Take(m_api_p, SocketPages::FROM_HEAP, m_page_sz_bytes, 0xFF);
    m_blocks_offset = 0;
    m_api_p->SFValueGet(m_spec_func_offset, &m_blocks_offset);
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
    TablePage t(m_table_page.Page(s), m_table_page.Bytes());
    t.Fill(0xFF);
    t.PutBytes(0, m_header_p, HEADER_BYTES);
    t.PutByte(HEADER_BYTES, 0x00);
    uint32_t listed = m_BBListed[s] < m_list_entries ? m_BBListed[s] : m_list_entries;
    uint32_t count = listed + 1;
    if (m_count_bytes == 1)
        t.PutByte(COUNT_OFFSET, static_cast<uint8_t>(count));
    else
        t.PutLe16(COUNT_OFFSET, static_cast<uint16_t>(count));
    uint32_t list_at = COUNT_OFFSET + m_count_bytes + 2;
    t.PutByte(list_at - 2, 0x00);
    t.PutByte(list_at - 1, 0x00);
    for (uint32_t i = 0; i < listed; i++)
        if (!t.PutLe16(list_at + 2 * i, static_cast<uint16_t>(m_BBList[s][i].block)))
            break;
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
    uint32_t room = m_page_sz_bytes > COUNT_OFFSET + m_count_bytes + 2
                        ? (m_page_sz_bytes - (COUNT_OFFSET + m_count_bytes + 2)) / 2
                        : 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        BuildTablePage(s);
        if (m_blocks_offset != 0 || m_BBListed[s] <= room || (m_unplaced_mask & (1u << s)))
            continue;
        // A table that cannot list every bad block would let the socket's
        // firmware use one.
        char text[80];
        snprintf(text, sizeof(text), "Bad block table does not fit one page on Skt%u", SocketNumChange(s + 1));
        m_unplaced_mask = static_cast<uint8_t>(m_unplaced_mask | (1u << s));
        if (SocketRefuse(s, text))
            stop = true;
    }
    return stop;
}
