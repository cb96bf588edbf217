#include "bbt/SgBbtScheme.h"

#include <string.h>

#include "AlgorithmTypes.h"
#include "Hamming.h"
#include "TablePage.h"

static const char* const kFile = "SgBbtScheme.cpp";

SgBbtScheme::SgBbtScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_sg_page_bytes(m_page_sz_bytes)
{
    for (uint32_t s = 0; s < 4; s++) {
        m_copy_a[s] = UNMAPPED;
        m_copy_b[s] = UNMAPPED;
    }
    if (m_main_words != MAIN_BYTES || m_dev_word_size != 1)
        Fail(EXC_SETUP, __LINE__, kFile, "Not supported NAND GEOMETRY ");
}

void SgBbtScheme::Initialize()
{
    BBMgr_Skip::Initialize();
    SelectData();
    if (m_dev_blocks < 2) {
        Fail(EXC_SETUP, __LINE__, kFile, "Not supported NAND GEOMETRY ");
        return;
    }
    m_api_p->BlockSelectSet(1, m_dev_blocks - 1, true);
    m_api_p->BlockSelectSet(1, m_dev_blocks - 2, true);
    m_api_p->BlockSelectCommit();
    void* ws = 0;
    uint32_t size = m_api_p->WorkSpaceGet(&ws);
    if (ws == 0 || size < WORK_SPACE_MIN) {
        Fail(EXC_DATABASE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
        return;
    }
    m_copies.Take(m_api_p, SocketPages::FROM_HOST, 4 * m_sg_page_bytes, 0xFF);
}

void SgBbtScheme::NewDevicesNotify()
{
    BBMgr_Skip::NewDevicesNotify();
    for (uint32_t s = 0; s < 4; s++) {
        m_copy_a[s] = UNMAPPED;
        m_copy_b[s] = UNMAPPED;
        uint8_t* p = m_copies.Page(s);
        if (p == 0)
            continue;
        memset(p, 0xFF, 4 * m_sg_page_bytes);
        memset(p, 0x00, 31);
        memset(p + 2 * m_sg_page_bytes, 0x00, 31);
    }
}

const uint8_t* SgBbtScheme::CopyPage(uint32_t s, uint32_t page) const
{
    const uint8_t* p = m_copies.Page(s);
    return p != 0 && page < 4 ? p + page * m_sg_page_bytes : 0;
}

// Page 0 of a copy, as drawn in the header: the copy index and the bad-block
// count in slots.
enum { SLOT_COPY = 0, SLOT_COUNT = 1 };
static const TableField kHeaderFields[] = {
    TableText(0, "BBT", 4),   // with its terminating 00
    TableConst(4, 4, 0x00000000),
    TableSlot(8, 4, SLOT_COPY, TABLE_LE),
    TableConst(12, 4, 0x200, TABLE_LE),
    TableSlot(16, 4, SLOT_COUNT, TABLE_LE),
    TableConst(20, 4, 0x00000000),
    TableConst(24, 4, 0x00000000),
    TableConst(28, 3, 0x000000),
};
static const TableLayout kHeaderLayout = TABLE_LAYOUT(0xFF, kHeaderFields);

// The spare area of either page: one 16-bit code per 256 main bytes, low
// byte first, from spare byte 0 on.
static const TableField kCodeFields[] = {
    TableList(0, 2, TABLE_LE),
};
static const TableLayout kCodeLayout = TABLE_LAYOUT(0xFF, kCodeFields);

void SgBbtScheme::BuildCopies(uint32_t s)
{
    uint8_t* pages = m_copies.Page(s);
    if (pages == 0)
        return;
    const BadBlockList bad = BadBlocks(s);
    const uint32_t table_bytes = (m_dev_blocks + 3) / 4;
    for (uint32_t c = 0; c < 2; c++) {
        uint8_t* p0 = pages + (2 * c) * m_sg_page_bytes;
        uint8_t* p1 = p0 + m_sg_page_bytes;
        TableValues header;
        header.slot[SLOT_COPY] = c;
        header.slot[SLOT_COUNT] = bad.Count();
        TablePage::Write(p0, MAIN_BYTES, kHeaderLayout, header);
        // Page 1: every block good (11), then each bad block's two bits
        // cleared.
        memset(p1, 0xFF, MAIN_BYTES);
        for (uint32_t b : bad)
            if (b / 4 < table_bytes && b / 4 < MAIN_BYTES)
                p1[b / 4] = static_cast<uint8_t>(p1[b / 4] & ~(3u << (2 * (b % 4))));
        for (uint8_t* p : {p0, p1}) {
            uint32_t codes[MAIN_BYTES / CHUNK];
            for (uint32_t m = 0; m < MAIN_BYTES / CHUNK; m++)
                codes[m] = NAND_m_Ecc1Calculate(p + m * CHUNK);
            TableValues spare;
            spare.list = codes;
            spare.list_count = MAIN_BYTES / CHUNK;
            TablePage::Write(p + MAIN_BYTES, m_sg_page_bytes - MAIN_BYTES, kCodeLayout, spare);
        }
    }
}

bool SgBbtScheme::BadBlocksReadNotify()
{
    if (BBMgr_Skip::BadBlocksReadNotify())
        return true;
    bool stop = MapData();
    for (uint32_t s = 0; s < 4; s++) {
        int64_t a = SkipPlaceBackward(s, m_dev_blocks - 1, m_dev_blocks - 1);
        int64_t b = SkipPlaceBackward(s, m_dev_blocks - 2, m_dev_blocks - 1);
        m_copy_a[s] = a < 0 ? UNMAPPED : static_cast<uint32_t>(a);
        m_copy_b[s] = b < 0 ? UNMAPPED : static_cast<uint32_t>(b);
        BuildCopies(s);
        if (!IsActive(s) || IsRefused(s))
            continue;
        uint32_t top = DataTop(s);
        if ((b < 0 || (top != UNMAPPED && top >= m_copy_b[s])) &&
            RefuseSocketFor(s, "Data reaches the bad-block table"))
            stop = true;
    }
    return stop;
}

void SgBbtScheme::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < 4; s++) {
        if (img_block == m_dev_blocks - 1)
            dev_block[s] = m_copy_a[s];
        else if (img_block == m_dev_blocks - 2)
            dev_block[s] = m_copy_b[s];
        else
            dev_block[s] = DataBlock(s, img_block);
    }
}

uint8_t SgBbtScheme::SocketsPlaced(uint32_t img_block) const
{
    uint8_t placed = 0;
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t d = img_block == m_dev_blocks - 1   ? m_copy_a[s]
                     : img_block == m_dev_blocks - 2 ? m_copy_b[s]
                                                     : DataBlock(s, img_block);
        if (d < m_dev_blocks)
            placed = static_cast<uint8_t>(placed | (1u << s));
    }
    return placed;
}

void SgBbtScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    const uint8_t placed = SocketsPlaced(block);
    if (block + 2 >= m_dev_blocks && page <= 1) {
        mode = DATA_MODE_PER_SOCKET;
        uint32_t at = (block == m_dev_blocks - 1 ? 0 : 2) + page;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = (placed & (1u << s)) != 0 ? const_cast<uint8_t*>(CopyPage(s, at)) : 0;
        return;
    }
    PlacedPageDataGet(placed, block, page, mode, data, win);
}

void SgBbtScheme::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    PlacedPageDataGetRead(SocketsPlaced(block), block, page, data, win);
}
