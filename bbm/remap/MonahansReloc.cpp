#include "remap/MonahansReloc.h"

#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

static const char* const kSFReserved = "MON: Number of Reserved blocks";
static const char* const kSFForceFF = "MON: Force filling FF to reserved bad block tables";
static const char* const kSFNextBlock = "MON: Next Block of Reserved Area";
static const char* const kNoMemory = "No Enough memory allocated\n";

// The force-FF pages of block 0: the 23 pages below the table page.
enum { FORCE_FF_PAGES = 23 };

MonahansReloc::MonahansReloc(BB_SCHEME_CTOR_PARAMS, const char* trace_name, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_file_p(file),
      m_trace_name_p(trace_name),
      m_rsv_blocks(16),
      m_next_rsv_blk(dev_blocks),
      m_rba_start(0),
      m_update_ecc(0),
      m_force_ff(0),
      m_rsv_descending(1)
{
}

auto MonahansReloc::List(uint32_t s) const -> BadListView<BadBlockList>
{
    return BadListView<BadBlockList>(BadBlocks(s));
}

// ---------------------------------------------------------------------------
// Set-up

void MonahansReloc::RequireLargePage()
{
    if (m_spare_words * m_dev_word_size != 64)
        Fail(EXC_SETUP, __LINE__, m_file_p, "Only Large page devices supportted by this BBM now");
}

void MonahansReloc::RequireTableSpace()
{
    // In 64 bits: a count near 2^30 must not wrap into a small table.
    if (4ull * m_rsv_blocks + 4 >= MainBytes())
        Fail(EXC_SETUP, __LINE__, m_file_p, "No Enough space for the BB table\n");
    dbgprintf("Number of Reserved blocks=#%u\n", m_rsv_blocks);
}

void MonahansReloc::DeselectReserve()
{
    SelectBlocks(SELECT_PROGRAM, m_dev_blocks - m_rsv_blocks, m_dev_blocks, false);
    // A pool that ends below the device's end lies among the image's blocks:
    // those are not programmed either, so that no replacement lands on data.
    SelectBlocks(SELECT_PROGRAM, PoolLow(), PoolEnd(), false);
}

void MonahansReloc::TakeBuffers()
{
    m_repl.Take(m_api_p, m_rsv_blocks ? m_rsv_blocks : 1, kNoMemory);
    m_table_page.Take(m_api_p, SocketPages::FROM_HOST, PageBytes(), 0xFF, kNoMemory);
}

void MonahansReloc::Initialize()
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%uByte\n", m_trace_name_p, m_dev_word_size);
    BadBlockMgr::Initialize();
    ReadEarlySettings();
    RequireLargePage();

    m_rsv_blocks = 16;
    if (!m_api_p->SFValueGet(kSFReserved, &m_rsv_blocks)) {
        Fail(EXC_SETUP, __LINE__, m_file_p, "Missed Special Feature 'MON: Number of Reserved blocks'");
        return;
    }
    if (m_rsv_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, m_file_p, "the value of 'MON: Number of Reserved blocks' is over range!");
        return;
    }
    RequireTableSpace();

    uint32_t v = 0;
    m_update_ecc = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &v) && v != 0) {
        m_update_ecc = 1;
        dbgprintf("Need to Update ECC field\n");
    }
    ReadSpareSettings();

    v = 0;
    m_force_ff = m_api_p->SFValueGet(kSFForceFF, &v) && v == 1 ? 1 : 0;

    m_next_rsv_blk = m_dev_blocks;
    if (m_api_p->SFValueGet(kSFNextBlock, &v))
        m_next_rsv_blk = v;
    // The pool must lie on the device: past its end the replacements could
    // not be written, below R blocks it would not hold R of them.
    if (m_next_rsv_blk > m_dev_blocks || m_next_rsv_blk < m_rsv_blocks) {
        Fail(EXC_SETUP, __LINE__, m_file_p, "the value of 'MON: Next Block of Reserved Area' is over range!");
        return;
    }
    m_rba_start = PoolLow();
    m_rsv_descending = 1;

    if (m_update_ecc && !TableSpareFits()) {
        Fail(EXC_SETUP, __LINE__, m_file_p, "No Enough space for the table ECC in the spare area\n");
        return;
    }
    DeselectReserve();
    TakeBuffers();
}

// ---------------------------------------------------------------------------
// Placement

uint32_t MonahansReloc::NumBlocksProgGet()
{
    uint32_t usable = m_dev_blocks - m_rsv_blocks;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

uint32_t MonahansReloc::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool MonahansReloc::Unplaced(uint32_t block) const
{
    return (block >= PoolLow() && block < PoolEnd()) || block >= m_dev_blocks - m_rsv_blocks;
}

bool MonahansReloc::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (!IsRefused(s) && PlaceSocket(s))
            stop = true;
    return stop;
}

bool MonahansReloc::PlaceSocket(uint32_t s)
{
    auto list = List(s);
    uint32_t n = list.Count();
    char text[112];
    if (n > m_rsv_blocks) {
        snprintf(text, sizeof(text), "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n", n,
                 SocketNumChange(s + 1), m_rsv_blocks);
        return RefuseSocket(s, text);
    }
    for (uint32_t j = 0; j < n; j++) {
        uint32_t b = list.Block(j);
        uint32_t r = list.Rank(b);
        uint32_t c = b;
        bool found =
            m_rsv_descending ? list.NthGoodDown(PoolEnd(), r, 0, &c) : list.NthGoodUp(m_rba_start, r, m_dev_blocks, &c);
        if (!Unplaced(b) && (!found || c < PoolLow() || c >= PoolEnd())) {
            // Bad pool blocks ahead of it in rank have used up the pool.
            snprintf(text, sizeof(text), "No good reserved block left for block %u on DUT%u \n", b,
                     SocketNumChange(s + 1));
            return RefuseSocket(s, text);
        }
        m_repl.Set(s, j, found ? c : b);
    }
    BuildTable(s);
    return false;
}

void MonahansReloc::BuildTable(uint32_t s)
{
    uint8_t* page = m_table_page.Page(s);
    if (page == 0)
        return;
    m_table_page.Fill(s, 0xFF);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        dbgprintf("Not Supportted A\n");
        return;
    }
    // Stream offset k is buffer byte k on an 8-bit bus, k ^ 1 on a 16-bit bus.
    const uint32_t x = m_dev_word_size == 2 ? 1 : 0;
    auto list = List(s);
    uint32_t n = list.Count();
    page[0 ^ x] = 0x4E;
    page[1 ^ x] = 0x52;
    page[2 ^ x] = static_cast<uint8_t>(n);
    page[3 ^ x] = static_cast<uint8_t>(n >> 8);
    for (uint32_t j = 0; j < n; j++) {
        uint32_t b = list.Block(j);
        uint32_t repl = Unplaced(b) ? 0xFFFF : m_repl.Get(s, j);
        uint32_t at = 4 + 4 * j;
        page[(at + 0) ^ x] = static_cast<uint8_t>(b);
        page[(at + 1) ^ x] = static_cast<uint8_t>(b >> 8);
        page[(at + 2) ^ x] = static_cast<uint8_t>(repl);
        page[(at + 3) ^ x] = static_cast<uint8_t>(repl >> 8);
    }
}

void MonahansReloc::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = img_block;
        // A refused socket has no replacements: its blocks stay in place.
        if (IsRefused(s))
            continue;
        int i = List(s).IndexOf(img_block);
        if (i >= 0 && static_cast<uint32_t>(i) < m_repl.Entries())
            dev_block[s] = m_repl.Get(s, static_cast<uint32_t>(i));
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (dev_block[s] >= m_dev_blocks) {
            Fail(EXC_RANGE, __LINE__, m_file_p, 0);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Page data

void MonahansReloc::PutSpareStream(uint8_t* page, uint32_t off, uint8_t v) const
{
    page[MainBytes() + (m_dev_word_size == 2 ? off ^ 1u : off)] = v;
}

void MonahansReloc::PutSixByteCodes(uint8_t* page) const
{
    for (uint32_t j = 0; j < Sectors(); j++) {
        uint8_t out[6];
        ECC_Monahans_6BYTE(page + 512 * j, out, m_dev_word_size);
        for (uint32_t i = 0; i < 6; i++)
            PutSpareStream(page, 40 + 6 * j + i, out[i]);
    }
}

void MonahansReloc::EraseOnChipFields(uint8_t* page) const
{
    for (uint32_t j = 0; j < Sectors(); j++)
        for (uint32_t k = 8; k < 16; k++)
            page[MainBytes() + 16 * j + k] = 0xFF;
}

void MonahansReloc::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, m_file_p, 0);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0)
        return;
    if (page == m_pages_per_blk - 1) {
        const uint8_t* image = data[0];
        const uint32_t from = 4 * m_rsv_blocks + 4;
        const uint32_t bytes = PageBytes();
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
            uint8_t* table = m_table_page.Page(s);
            if (table == 0 || IsRefused(s)) {
                data[s] = 0;
                continue;
            }
            if (from < bytes)
                memcpy(table + from, image + from, bytes - from);
            TableSpareSet(table);
            data[s] = table;
        }
        return;
    }
    uint32_t first_ff = m_pages_per_blk > FORCE_FF_PAGES + 1 ? m_pages_per_blk - FORCE_FF_PAGES - 1 : 0;
    if (m_force_ff && page >= first_ff) {
        mode = DATA_MODE_COMMON;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
            data[s] = 0;
    }
}
