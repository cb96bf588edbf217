#include "bbt/SgBbtScheme.h"

#include <string.h>

#include "AlgorithmTypes.h"
#include "Hamming.h"

static const char* const kFile = "SgBbtScheme.cpp";

SgBbtScheme::SgBbtScheme(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_sg_page_bytes(m_page_sz_bytes)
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

static void PutLe32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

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
        memset(p0, 0xFF, 2 * m_sg_page_bytes);
        memset(p0, 0x00, 31);
        p0[0] = 'B';
        p0[1] = 'B';
        p0[2] = 'T';
        PutLe32(p0 + 8, c);
        PutLe32(p0 + 12, 0x200);
        PutLe32(p0 + 16, bad.Count());
        for (uint32_t b : bad)
            if (b / 4 < table_bytes && b / 4 < MAIN_BYTES)
                p1[b / 4] = static_cast<uint8_t>(p1[b / 4] & ~(3u << (2 * (b % 4))));
        for (uint8_t* p : {p0, p1})
            for (uint32_t m = 0; m < MAIN_BYTES / CHUNK; m++) {
                uint16_t code = NAND_m_Ecc1Calculate(p + m * CHUNK);
                p[MAIN_BYTES + 2 * m] = static_cast<uint8_t>(code);
                p[MAIN_BYTES + 2 * m + 1] = static_cast<uint8_t>(code >> 8);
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
    if (placed == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = 0;
        return;
    }
    BBMgr_Skip::PageDataGet(block, page, mode, data, win);
    if (placed == 0xF)
        return;
    if (mode == DATA_MODE_COMMON)
        for (uint32_t s = 1; s < 4; s++)
            data[s] = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < 4; s++)
        if ((placed & (1u << s)) == 0)
            data[s] = 0;
}

void SgBbtScheme::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    const uint8_t active = static_cast<uint8_t>(ActiveSockets() & 0xF);
    if ((active & ~SocketsPlaced(block)) != 0) {
        data = 0;
        return;
    }
    BBMgr_Skip::PageDataGetRead(block, page, data, win);
}
