// "WSP NAND Training", per socket (D blocks, N = "Bad Block Table Size"):
//   0 .. D - N - 3        user blocks: the block itself, or its replacement
//   D - N - 2 .. D - 1    the reserved area, never programmed from the
//                         image; replacements from its bottom up
//   image block D - 1     table copy 0, on the highest good block
//   image block D - 2     table copy 1, on the next good block below it
// Both copies are the image's own pages, patched per socket (offsets as a
// little-endian reader of the bus words sees them; on a 16-bit bus the page
// buffer holds every pair exchanged):
//   page 0     bytes 12..13   the first reserved block not handed out, u16 LE
//   page 3     bytes 0..      the bit mask: 0xFF with bit b % 8 of byte b / 8
//                             cleared for every bad user block b
//   page 4 + p bytes 0..      the bad-block table, MB / 2 bytes per page: the
//                             bad user blocks ascending, u16 LE, then 0xFF
//                             up to N bytes
// With more than 512 main words a patched page's 2048 main bytes get the
// large-page Hamming code of each 256-byte chunk j at spare bytes
// 8, 12, 24, 28, 40, 44, 56, 60 (four bytes each).
// A socket with more bad user blocks than the table holds (N / 2), or whose
// replacements reach the table blocks, is refused.
#include "BadBlockMgr.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "remap/ReservePool.h"
#include <stdint.h>

#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

class BBMgr_MTK_WSP : public SchemeClass<BBMgr_MTK_WSP, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_MTK_WSP: dtor\n";
    BBMgr_MTK_WSP(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // D: the table copies are the image's last two blocks.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Replacements, table blocks and tables of every socket; true when the
    // host asks to stop.
    virtual bool CalculateReplacementBlks();

private:
    BadListView<BadBlockList> List(uint32_t s) const { return BadListView<BadBlockList>(BadBlocks(s)); }
    // Socket s's patched copy of table page `page`, in the buffer.
    void PatchTablePage(uint32_t s, uint32_t page, const uint8_t* image);
    uint32_t TableListPages() const;

    uint32_t m_data_width_arg;
    uint32_t m_rba_start_blk;      // D - N - 2
    uint32_t m_rba_blocks;         // N + 2
    uint32_t m_uba_start_blk;      // 0
    uint32_t m_usBitMaskSize;      // "Bit Mask Table Size"
    uint32_t m_usBBTSize;          // N, "Bad Block Table Size"
    uint32_t m_page_bytes;         // PB
    uint32_t m_next_free_blk[4];   // per socket: the first reserved block not handed out
    uint32_t m_uba_blocks;         // I - N - 2
    SocketPages m_bbt;             // per socket: N bytes
    SocketPages m_bitmask;         // per socket: m_usBitMaskSize bytes
    SocketPages m_page_buf;        // per socket: the patched page
    SocketBlockMap m_repl;         // per socket: replacement of each bad-list entry
    uint32_t m_table_blk[4][2];    // per socket: copy 0 (highest good block), copy 1
};

static const char* const kFile = "BBMgr_MTK_WSP.cpp";

static const char* const kSFBBTSize = "Bad Block Table Size";
static const char* const kSFBitMaskSize = "Bit Mask Table Size";

enum { NEXT_FREE_AT = 12, BITMASK_PAGE = 3, LIST_PAGE = 4 };

BBMgr_MTK_WSP::BBMgr_MTK_WSP(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_data_width_arg(data_width),
      m_rba_start_blk(0),
      m_rba_blocks(0),
      m_uba_start_blk(0),
      m_usBitMaskSize(0),
      m_usBBTSize(0),
      m_page_bytes(0),
      m_next_free_blk(),
      m_uba_blocks(0),
      m_table_blk()
{
}

uint32_t BBMgr_MTK_WSP::TableListPages() const
{
    uint32_t per_page = m_main_words * m_dev_word_size / 2;
    return (m_usBBTSize + per_page - 1) / per_page;
}

void BBMgr_MTK_WSP::Initialize()
{
    SFValueGetPrivate(kSFBBTSize, &m_usBBTSize, __LINE__, kFile);
    SFValueGetPrivate(kSFBitMaskSize, &m_usBitMaskSize, __LINE__, kFile);
    dbgprintf("m_usBBTSize = %u\n", m_usBBTSize);
    dbgprintf("m_usBitMaskSize = %u\n", m_usBitMaskSize);

    // The reserved area and at least one user block must fit the device.
    if (static_cast<uint64_t>(m_usBBTSize) + 2 >= m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "UBA start block is in RBA area.");
        return;
    }
    m_rba_blocks = m_usBBTSize + 2;
    m_rba_start_blk = m_dev_blocks - m_rba_blocks;
    m_uba_start_blk = 0;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();

    const uint32_t main_bytes = m_main_words * m_dev_word_size;
    // The mask covers every user block and fits its page.
    if (m_usBitMaskSize < (m_rba_start_blk + 7) / 8 || m_usBitMaskSize > main_bytes) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'Bit Mask Table Size' is over range!");
        return;
    }
    if (LIST_PAGE + TableListPages() > m_pages_per_blk) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'Bad Block Table Size' is over range!");
        return;
    }
    // The large-page code covers 2048 main bytes and spare bytes 8..63.
    if (m_main_words > 512 && (main_bytes < 2048 || m_spare_words * m_dev_word_size < 64)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Page form not supported by the WSP table code");
        return;
    }

    m_page_bytes = (m_main_words + m_spare_words) * m_dev_word_size;
    m_bbt.Take(m_api_p, SocketPages::FROM_HEAP, m_usBBTSize ? m_usBBTSize : 1, 0xFF,
               "Not enough memory for the WSP bad-block table");
    m_bitmask.Take(m_api_p, SocketPages::FROM_HEAP, m_usBitMaskSize ? m_usBitMaskSize : 1, 0xFF,
                   "Not enough memory for the WSP bit-mask table");
    m_page_buf.Take(m_api_p, SocketPages::FROM_HEAP, m_page_bytes, 0xFF, "Not enough memory for the WSP table pages");
    m_repl.Take(m_api_p, m_blk_bad_max + 1, "Not enough memory for the WSP replacement list");

    if (m_img_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks exceed device blks");
        return;
    }
    // The table copies are the image's last two blocks.
    if (m_img_blocks != m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks must equal device blks for the WSP tables");
        return;
    }
    m_uba_blocks = m_img_blocks - m_rba_blocks;

    SelectBlocks(SELECT_PROGRAM, m_rba_start_blk, m_dev_blocks - 2, false);
    SelectBlocks(SELECT_PROGRAM, m_dev_blocks - 2, m_dev_blocks, true);
}

uint32_t BBMgr_MTK_WSP::NumBlocksProgGet() { return m_dev_blocks; }

uint32_t BBMgr_MTK_WSP::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_MTK_WSP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return CalculateReplacementBlks();
}

bool BBMgr_MTK_WSP::CalculateReplacementBlks()
{
    bool stop = false;
    char text[96];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        auto list = List(s);
        m_bitmask.Fill(s, 0xFF);
        uint8_t* mask = m_bitmask.Page(s);

        // Copy 0 on the highest good block, copy 1 on the next below it.
        uint32_t found = 0;
        for (uint32_t b = m_dev_blocks; b-- > 0 && found < 2;)
            if (!list.Has(b))
                m_table_blk[s][found++] = b;
        bool overflow = found < 2;

        uint32_t users = 0;
        m_next_free_blk[s] = m_rba_start_blk;
        for (uint32_t i = 0; i < list.Count(); i++) {
            uint32_t b = list.Block(i);
            if (b >= m_rba_start_blk) {
                m_repl.Set(s, i, b);
                continue;
            }
            users++;
            while (list.Has(m_next_free_blk[s]))
                m_next_free_blk[s]++;
            if (mask && b / 8 < m_usBitMaskSize)
                mask[b / 8] = static_cast<uint8_t>(mask[b / 8] & ~(1u << (b % 8)));
            m_repl.Set(s, i, m_next_free_blk[s]);
            m_next_free_blk[s]++;
        }
        // The table holds N / 2 entries; replacements stop below the copies.
        if (!overflow && (users > m_usBBTSize / 2 || m_next_free_blk[s] - 1 >= m_table_blk[s][1]))
            overflow = true;
        if (overflow) {
            snprintf(text, sizeof(text), "Bad block Table overflow : %u bad blocks on DUT%u \n", list.Count(), s + 1);
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        m_bbt.Fill(s, 0xFF);
        uint8_t* bbt = m_bbt.Page(s);
        uint32_t at = 0;
        for (uint32_t i = 0; i < list.Count() && bbt; i++) {
            uint32_t b = list.Block(i);
            if (b >= m_rba_start_blk)
                continue;
            bbt[at] = static_cast<uint8_t>(b);
            bbt[at + 1] = static_cast<uint8_t>(b >> 8);
            at += 2;
        }
    }
    return stop;
}

void BBMgr_MTK_WSP::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (img_block >= NumBlocksProgGet()) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = img_block;
        bool refused = IsRefused(s);
        if (img_block == m_dev_blocks - 1 && !refused) {
            dev_block[s] = m_table_blk[s][0];
        } else if (img_block == m_dev_blocks - 2 && !refused) {
            dev_block[s] = m_table_blk[s][1];
        } else if (img_block < m_uba_blocks && !refused) {
            int i = List(s).IndexOf(img_block);
            if (i >= 0)
                dev_block[s] = m_repl.Get(s, static_cast<uint32_t>(i));
        }
    }
}

void BBMgr_MTK_WSP::PatchTablePage(uint32_t s, uint32_t page, const uint8_t* image)
{
    uint8_t* buf = m_page_buf.Page(s);
    if (buf == 0)
        return;
    memcpy(buf, image, m_page_bytes);
    // Patch in a little-endian reader's order.
    if (m_dev_word_size == 2)
        SwapBytePairs(buf, m_page_bytes);
    if (page == 0) {
        buf[NEXT_FREE_AT] = static_cast<uint8_t>(m_next_free_blk[s]);
        buf[NEXT_FREE_AT + 1] = static_cast<uint8_t>(m_next_free_blk[s] >> 8);
    } else if (page == BITMASK_PAGE) {
        memcpy(buf, m_bitmask.Page(s), m_usBitMaskSize);
    } else {
        const uint32_t per_page = m_main_words * m_dev_word_size / 2;
        const uint32_t from = (page - LIST_PAGE) * per_page;
        uint32_t len = m_usBBTSize - from < per_page ? m_usBBTSize - from : per_page;
        memcpy(buf, m_bbt.Page(s) + from, len);
    }
    if (m_main_words > 512)
        UpdateECCLargeBlk(buf, buf + m_main_words * m_dev_word_size);
    if (m_dev_word_size == 2)
        SwapBytePairs(buf, m_page_bytes);
}

void BBMgr_MTK_WSP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block + 2 < m_dev_blocks)
        return;
    bool patched = page == 0 || page == BITMASK_PAGE || (page >= LIST_PAGE && page < LIST_PAGE + TableListPages());
    if (!patched)
        return;
    if (page == BITMASK_PAGE)
        dbgprintf("Make BitMaskTable : blk = %u, page = %u\n", block, page);
    else if (page >= LIST_PAGE)
        dbgprintf("Make BadBlkTable : blk = %u, page = %u\n", block, page);
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (IsRefused(s)) {
            data[s] = 0;
            continue;
        }
        PatchTablePage(s, page, image);
        data[s] = m_page_buf.Page(s);
    }
}

BB_SCHEME(BBMgr_MTK_WSP, BBMgr_MTK_WSP, 0x94, "WSP NAND Training");
