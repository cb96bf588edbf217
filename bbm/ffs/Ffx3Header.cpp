// The FlashFX 3.0 header pair: see Ffx3Header.h.
#include "ffs/Ffx3Header.h"

#include <stdio.h>

#include "LM_Phapi.h"

static const char* const kFile = "Ffx3Header.cpp";

uint32_t Ffx3OddParity(uint32_t v, uint32_t bit)
{
    uint32_t ones = 0;
    for (uint32_t i = 0; i < 32; i++)
        if (i != bit && (v >> i) & 1u)
            ones++;
    v &= ~(1u << bit);
    if (ones % 2 == 0)
        v |= 1u << bit;
    return v;
}

uint32_t Ffx3BlockSizeCode(uint32_t bytes)
{
    for (uint32_t code = 15; code <= 21; code++)
        if (bytes == (1u << code))
            return code;
    return bytes & 0xFFFFu;
}

// The header page's fixed fields and map, as drawn in Ffx3Header.h.
enum { SLOT_USER = 0, SLOT_BSIZE = 1, SLOT_COPY = 2, SLOT_SECTOR = 3, SLOT_RESERVE = 4 };
static const TableField kHeaderFields[] = {
    TableText(0, "\xDB\xC0\x95\x77\x7A\x5C\xF7\x2C", 8),
    TableSlot(8, 4, SLOT_USER, TABLE_LE),
    TableSlot(12, 2, SLOT_BSIZE, TABLE_LE),
    TableSlot(14, 2, SLOT_COPY, TABLE_LE),
    TableSlot(16, 4, SLOT_USER, TABLE_LE),
    TableSlot(20, 2, SLOT_BSIZE, TABLE_LE),
    TableSlot(22, 2, SLOT_SECTOR, TABLE_LE),
    TableConst(24, 2, 0xFFFF),
    TableSlot(26, 2, SLOT_RESERVE, TABLE_LE),
    TableSlot(28, 2, SLOT_RESERVE, TABLE_LE),
    TableConst(30, 2, 0xFFFF),
    TableList(32, 4, TABLE_LE),
};
static const TableLayout kHeaderLayout = TABLE_LAYOUT(0xFF, kHeaderFields);

Ffx3Scheme::~Ffx3Scheme()
{
    if (m_spec_bbmark_p)
        m_api_p->MemFree(m_spec_bbmark_p);
    m_spec_bbmark_p = nullptr;
}

void Ffx3Scheme::InsertParityBit(uint16_t& value, int odd, int bit)
{
    if (bit < 0 || bit > 15) {
        Fail(EXC_SETUP, __LINE__, kFile, "parity bit location invalid");
        return;
    }
    uint32_t v = Ffx3OddParity(value, static_cast<uint32_t>(bit));
    if (odd != 1)
        v ^= 1u << bit;
    value = static_cast<uint16_t>(v);
}

void Ffx3Scheme::InsertParityBit(uint32_t& value, int odd, int bit)
{
    if (bit < 0 || bit > 31) {
        Fail(EXC_SETUP, __LINE__, kFile, "parity bit location invalid");
        return;
    }
    uint32_t v = Ffx3OddParity(value, static_cast<uint32_t>(bit));
    if (odd != 1)
        v ^= 1u << bit;
    value = v;
}

void Ffx3Scheme::Ffx3SetUp(uint32_t reserve, bool mark)
{
    m_bmp_page_bytes = m_page_sz_bytes;
    m_bmp_buf[0].Take(m_api_p, SocketPages::FROM_HEAP, m_bmp_page_bytes, 0xFF);
    m_bmp_buf[1].Take(m_api_p, SocketPages::FROM_HEAP, m_bmp_page_bytes, 0xFF);
    m_blank_page.Take(m_api_p, SocketPages::FROM_HEAP, m_bmp_page_bytes, 0xFF);
    m_blank_page.Fill(0, 0xFF);

    if (m_img_blocks > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks exceed device blks");
    if (reserve > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "RBA area exceeds device size.");
    m_rba_start = m_dev_blocks - reserve;
    m_rba_size = reserve;
    m_uba_start = 0;
    if (m_uba_start >= m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "UBA area exceeds device size.");
    if (static_cast<uint64_t>(m_rba_start) + m_rba_size > m_dev_blocks)
        Fail(EXC_SETUP, __LINE__, kFile, "RBA area exceeds device size.");
    if (m_rba_start <= m_uba_start && m_uba_start <= m_rba_start + m_rba_size)
        Fail(EXC_SETUP, __LINE__, kFile, "UBA start block is in RBA area.");
    // The pair takes image blocks H and H + 1 after the data blocks: an
    // image of fewer than reserve + 2 blocks has no place for it.
    if (static_cast<uint64_t>(m_img_blocks) < static_cast<uint64_t>(m_rba_size) + 2)
        Fail(EXC_SETUP, __LINE__, kFile, "Image too small for the FlashFX header blocks");
    m_bmp_img_block = m_img_blocks - m_rba_size - m_uba_start;
    SelectBlocks(SELECT_PROGRAM, m_bmp_img_block, m_bmp_img_block + 2, true);

    m_repl.Take(m_api_p, m_blk_bad_max + 1);
    for (uint32_t s = 0; s < 4; s++) {
        m_repl.Clear(s);
        m_bmp_phy_block[s] = m_dev_blocks - 2;
    }

    m_mark_wanted = mark;
    if (m_spec_bbmark_p == nullptr && HasSpecialBBmark()) {
        m_spec_bbmark_p = static_cast<uint16_t*>(m_api_p->MemAlloc(18));
        // Without its map the scan would count a mark in spare word 0 alone.
        if (m_spec_bbmark_p == nullptr)
            Fail(EXC_SETUP, __LINE__, kFile, "Malloc is not successful.");
        static const uint16_t kMap[9] = {3, 0, 3, 0, 0, 0, 15, 0, 0};
        for (int i = 0; i < 9; i++)
            m_spec_bbmark_p[i] = kMap[i];
    }

    uint64_t words = m_main_words + (m_spare_enabled == 1 ? m_spare_words : 0);
    char text[64];
    snprintf(text, sizeof(text), "Max user data size = %u bytes",
             static_cast<uint32_t>(words * m_dev_word_size * m_bmp_img_block * m_pages_per_blk));
    m_api_p->EvtLogPost(text);
}

uint32_t Ffx3Scheme::NumWordsProgPerPageGet(uint32_t block, uint32_t page)
{
    (void)page;
    return m_spare_enabled || block >= m_bmp_img_block ? m_main_words + m_spare_words : m_main_words;
}

uint32_t Ffx3Scheme::NumWordsReadPerPageGet(uint32_t block, uint32_t page)
{
    (void)block;
    (void)page;
    return m_spare_enabled ? m_main_words + m_spare_words : m_main_words;
}

uint32_t Ffx3Scheme::Replacement(uint32_t s, uint32_t block) const
{
    BadBlockList bad = BadBlocks(s);
    for (uint32_t i = 0; i < bad.Count(); i++)
        if (bad[i] == block) {
            uint32_t r = m_repl.Get(s, i);
            return r == SocketBlockMap::UNMAPPED ? block : r;
        }
    return block;
}

void Ffx3Scheme::SetReplacement(uint32_t s, uint32_t block, uint32_t repl)
{
    BadBlockList bad = BadBlocks(s);
    for (uint32_t i = 0; i < bad.Count(); i++)
        if (bad[i] == block) {
            m_repl.Set(s, i, repl);
            return;
        }
}

void Ffx3Scheme::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    uint32_t h = m_bmp_img_block;
    if (img_block == h || img_block == h + 1) {
        for (uint32_t s = 0; s < 4; s++)
            dev_block[s] = m_bmp_phy_block[s] + (img_block - h);
        return;
    }
    uint32_t d = img_block + m_uba_start;
    if (m_uba_start <= m_rba_start && m_rba_start <= d)
        d += m_rba_size;
    for (uint32_t s = 0; s < 4; s++)
        dev_block[s] = Replacement(s, d);
}

void Ffx3Scheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block < m_bmp_img_block) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_blk || block >= NumBlocksProgGet()) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (page != 0) {
        mode = DATA_MODE_COMMON;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = m_blank_page.Page(0);
        return;
    }
    uint32_t copy = block - m_bmp_img_block;
    if (copy >= 2) {
        Fail(EXC_ASSERT, __LINE__, kFile, "assert failed: bmp_copy<2 && bmp_copy>=0");
        return;
    }
    m_bmp_buf[copy].Hand(mode, data);
}

bool Ffx3Scheme::Ffx3RefuseReserve(uint32_t s, uint32_t need)
{
    char text[80];
    snprintf(text, sizeof(text), "Reserved block array too small, need:%u blocks on DUT%u \n", need, s + 1);
    return RefuseSocket(s, text);
}

bool Ffx3Scheme::Ffx3CheckSocket(uint32_t s, bool* stop)
{
    uint32_t n = BadBlocks(s).Count();
    bool refused = false;
    if (static_cast<int64_t>(n) > static_cast<int64_t>(m_rba_size) - 2) {
        refused = true;
        if (Ffx3RefuseReserve(s, n))
            *stop = true;
    }
    if (static_cast<int64_t>(n) > static_cast<int64_t>(MapEntries()) - 2) {
        refused = true;
        char text[80];
        snprintf(text, sizeof(text), "Map table is too small for %u blocks on DUT%u \n", n, s + 1);
        if (RefuseSocket(s, text))
            *stop = true;
    }
    return refused;
}

bool Ffx3Scheme::Ffx3TopWalk(uint32_t s, uint32_t* map, uint32_t* k_out, uint32_t* used_out)
{
    const uint32_t n_map = MapEntries();
    const int64_t lowest = m_rba_start;   // D - R
    BadBlockList bad = BadBlocks(s);
    uint32_t k = 0;
    int64_t c = static_cast<int64_t>(m_dev_blocks) - 1;
    uint32_t used = 2;
    for (uint32_t i = bad.Count(); i-- > 0;) {
        int64_t x = bad[i];
        uint32_t step;
        if (x == c)
            step = 1;
        else if (x == c - 1)
            step = 2;   // the good block above the bad one is not used either
        else
            break;
        if (c - step - 1 < lowest || k + step > n_map)
            return false;
        for (uint32_t j = 0; j < step; j++)
            map[k + j] = FFX3_BAD;
        k += step;
        c -= step;
        used += step;
    }
    if (c - 1 < lowest || k + 2 > n_map)
        return false;
    map[k] = FFX3_HEADER;
    map[k + 1] = FFX3_HEADER;
    k += 2;
    m_bmp_phy_block[s] = static_cast<uint32_t>(c - 1);
    *k_out = k;
    *used_out = used;
    return true;
}

bool Ffx3Scheme::Ffx3ReplacementWalk(uint32_t s, uint32_t* map, uint32_t k, uint32_t used, uint32_t lo,
                                     uint32_t (*value)(uint32_t b, uint32_t lo))
{
    const uint32_t n_map = MapEntries();
    const int64_t top = static_cast<int64_t>(m_dev_blocks) - 1 - used;
    BadBlockList bad = BadBlocks(s);
    uint32_t l = 0;
    uint32_t e = 0;
    for (uint32_t b : bad) {
        if (b >= m_rba_start)
            break;
        if (b < lo)
            continue;
        for (uint32_t i = bad.Count(); i-- > 0;) {
            if (static_cast<int64_t>(bad[i]) != top - l - e)
                continue;
            if (k >= n_map)
                return false;
            map[k++] = FFX3_BAD;
            e++;
        }
        int64_t repl = top - l - e;
        if (repl < static_cast<int64_t>(m_rba_start) || k >= n_map)
            return false;
        SetReplacement(s, b, static_cast<uint32_t>(repl));
        map[k++] = value(b, lo);
        l++;
    }
    return true;
}

bool Ffx3Scheme::Ffx3WalkFromTop(uint32_t s, uint32_t* map, uint32_t lo, uint32_t (*value)(uint32_t b, uint32_t lo))
{
    for (uint32_t k = 0; k < MapEntries(); k++)
        map[k] = FFX3_FREE;
    uint32_t k = 0;
    uint32_t used = 0;
    return Ffx3TopWalk(s, map, &k, &used) && Ffx3ReplacementWalk(s, map, k, used, lo, value);
}

void Ffx3Scheme::Ffx3WriteHeaders(uint32_t s, const Ffx3Fields& f, const uint32_t* map)
{
    TableValues v;
    v.slot[SLOT_USER] = Ffx3OddParity(f.user_blocks, 31);
    v.slot[SLOT_BSIZE] = Ffx3OddParity(f.block_size & 0xFFFFu, 15);
    v.slot[SLOT_SECTOR] = m_mainarea_sz_bytes <= 512 ? 512 : 2048;
    v.slot[SLOT_RESERVE] = Ffx3OddParity(f.reserve & 0xFFFFu, 15);
    v.list = map;
    v.list_count = MapEntries();
    for (uint32_t c = 0; c < 2; c++) {
        uint8_t* page = m_bmp_buf[c].Page(s);
        v.slot[SLOT_COPY] = c == 0 ? 0x0000 : 0xFFFF;
        TablePage::Write(page, m_bmp_page_bytes, kHeaderLayout, v);
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(page, m_bmp_page_bytes & ~1u, 0, 16);
    }
}

void Ffx3Scheme::Ffx3BlankHeaders(uint32_t s)
{
    m_bmp_buf[0].Fill(s, 0xFF);
    m_bmp_buf[1].Fill(s, 0xFF);
}
