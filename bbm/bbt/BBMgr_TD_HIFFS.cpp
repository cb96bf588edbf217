// "MTK_MTD_MP" (ID 214): the last m_blk_bad_max + 2 device blocks are a
// reserve pool, P = device blocks - m_blk_bad_max - 2 its first block. Each
// bad block of the data area (below P) is replaced by a pool block taken
// from the top of the device down; the first two good pool blocks hold two
// copies of a one-page map of the pool, carried by image blocks
// NumBlocksProgGet() - m_blk_bad_max - 2 (copy 2, on the first good pool
// block) and - 1 (copy 1, on the second), which the data file leaves empty.
//
// Map page, page 0 of each map block (bytes past 511 are 0xFF):
//   0 .. 3            0E C7 B3 5D
//   4                 01 in copy 2, 00 in copy 1
//   5 .. 11           00
//   12 + 4k .. 15 + 4k  entry of pool block P + k, k = 0 .. m_blk_bad_max + 1:
//                     the data block it replaces (24 bits, low byte first)
//                     and 00; FF FF FF 00 free, FC FF FF 00 a map copy,
//                     F9 FF FF 00 a bad pool block
//   .. 491            FF
//   492 .. 507        00
//   508 .. 511        sum of the 127 32-bit words at 0 .. 507 (low byte
//                     first), low byte first
// Copy 1 is copy 2 with byte 4 = 00 and the sum one less.
//
// Replacements: the first listed bad block below P gets the device's last
// block, each next one the block below the previous replacement, passing
// over listed bad blocks. At most 118 bad blocks, so that the entries end
// before byte 492. The pool's image blocks other than the two map blocks
// are not programmed: their device blocks are replacements, maps or bad.
#include <stdio.h>
#include <string.h>

#include "AlgorithmTypes.h"
#include "HiffsMapRecord.h"
#include "SchemeClass.h"
#include "SocketPages.h"

static const char* const kFile = "BBMgr_TD_HIFFS.cpp";

class BBMgr_TD_HIFFS : public SchemeClass<BBMgr_TD_HIFFS, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_TD_HIFFS: dtor\n";
    enum { MAX_BAD = 118, MAP_BYTES = 512 };
    static const uint32_t NONE = 0xFFFFFFFFu;

    BBMgr_TD_HIFFS(BB_SCHEME_CTOR_PARAMS)
        : SchemeClass(BB_SCHEME_CTOR_ARGS), m_hiffs_map_img1(0), m_hiffs_map_img2(0), m_hiffs_pool_start(0)
    {
        dbgprintf("BBMgr_TD_HIFFS: ctor\n");
        for (uint32_t s = 0; s < 4; s++) {
            m_Map_PhyBlk_1[s] = NONE;
            m_Map_PhyBlk_2[s] = NONE;
            m_repl_count[s] = 0;
        }
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
        char text[160];
        if (m_blk_bad_max > 120) {
            snprintf(text, sizeof(text),
                     "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                     static_cast<int>(m_blk_bad_max));
            m_api_p->EvtLogPost(text);
            Fail(EXC_SETUP, __LINE__, kFile, "Too many bad block allowed");
            return;
        }
        if (m_blk_bad_max > MAX_BAD) {
            snprintf(text, sizeof(text),
                     "ERROR: ONLY 118 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                     static_cast<int>(m_blk_bad_max));
            m_api_p->EvtLogPost(text);
            Fail(EXC_SETUP, __LINE__, kFile, "Too many bad block allowed");
            return;
        }
        const uint32_t blocks = NumBlocksProgGet();
        if (m_page_bytes_copy < MAP_BYTES || blocks < m_blk_bad_max + 2 || m_dev_blocks < m_blk_bad_max + 3) {
            Fail(EXC_SETUP, __LINE__, kFile, "The device cannot hold the reserve pool and its map.");
            return;
        }
        m_page1.Take(m_api_p, SocketPages::FROM_HEAP, m_page_bytes_copy, 0xFF);
        m_page2.Take(m_api_p, SocketPages::FROM_HEAP, m_page_bytes_copy, 0xFF);
        m_hiffs_map_img1 = blocks - m_blk_bad_max - 1;
        m_hiffs_map_img2 = blocks - m_blk_bad_max - 2;
        m_hiffs_pool_start = m_dev_blocks - m_blk_bad_max - 2;
        snprintf(text, sizeof(text),
                 "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                 "empty in your data file\n",
                 static_cast<int>(m_hiffs_map_img1), static_cast<int>(m_hiffs_map_img2));
        m_api_p->EvtLogPost(text);
        for (uint32_t b = m_hiffs_pool_start; b < blocks; b++)
            if (b != m_hiffs_map_img1 && b != m_hiffs_map_img2)
                m_api_p->BlockSelectSet(1, b, false);
        m_api_p->BlockSelectSet(1, m_hiffs_map_img1, true);
        m_api_p->BlockSelectSet(1, m_hiffs_map_img2, true);
        m_api_p->BlockSelectCommit();
    }

    uint32_t NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        const uint32_t p = m_hiffs_pool_start;
        bool stop = false;
        for (uint32_t s = 0; s < 4; s++) {
            uint64_t m1 = SkipPlace(s, p + 1, p);
            uint64_t m2 = SkipPlace(s, p, p);
            m_Map_PhyBlk_1[s] = m1 < m_dev_blocks ? static_cast<uint32_t>(m1) : NONE;
            m_Map_PhyBlk_2[s] = m2 < m_dev_blocks ? static_cast<uint32_t>(m2) : NONE;
            m_repl_count[s] = 0;
            if (!IsActive(s) || IsRefused(s))
                continue;
            if (!BuildMap(s) && RefuseSocketFor(s, "No room in the reserve pool"))
                stop = true;
        }
        dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
                  m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
        dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
                  m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
        return stop;
    }

    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override
    {
        for (uint32_t s = 0; s < 4; s++) {
            dev_block[s] = img_block;
            for (uint32_t i = 0; i < m_repl_count[s]; i++)
                if (m_repl_from[s][i] == img_block)
                    dev_block[s] = m_repl_to[s][i];
            if (img_block == m_hiffs_map_img1)
                dev_block[s] = m_Map_PhyBlk_1[s];
            else if (img_block == m_hiffs_map_img2)
                dev_block[s] = m_Map_PhyBlk_2[s];
        }
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        if (page != 0 || (block != m_hiffs_map_img1 && block != m_hiffs_map_img2) || !m_page1.Exists())
            return;
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < 4; s++)
            data[s] = block == m_hiffs_map_img1 ? m_page1.Page(s) : m_page2.Page(s);
    }

private:
    // Both map copies of socket s and its replacements; false when a
    // replacement would fall below the pool or onto a map copy.
    bool BuildMap(uint32_t s)
    {
        const uint32_t p = m_hiffs_pool_start;
        const uint32_t entries = m_blk_bad_max + 2;
        uint32_t codes[HIFFS_RECORD_CODES];
        for (uint32_t k = 0; k < entries; k++)
            codes[k] = HIFFS_CODE_FREE;
        if (m_Map_PhyBlk_1[s] != NONE)
            codes[m_Map_PhyBlk_1[s] - p] = HIFFS_CODE_MAP;
        if (m_Map_PhyBlk_2[s] != NONE)
            codes[m_Map_PhyBlk_2[s] - p] = HIFFS_CODE_MAP;
        const BadBlockList bad = BadBlocks(s);
        const uint32_t n = bad.Count();
        bool fits = m_Map_PhyBlk_1[s] != NONE && m_Map_PhyBlk_2[s] != NONE;
        uint32_t r = m_dev_blocks;
        bool first = true;
        for (uint32_t i = 0; i < n && i < MAX_BAD + 1; i++) {
            const uint32_t b = bad[i];
            if (b >= p) {
                codes[b - p] = HIFFS_CODE_BAD;
                continue;
            }
            r = first ? m_dev_blocks - 1 : r - 1;
            first = false;
            for (uint32_t j = n; j > 0; j--)
                if (r == bad[j - 1])
                    r--;
            if (r < p || r == m_Map_PhyBlk_1[s] || r == m_Map_PhyBlk_2[s]) {
                fits = false;
                break;
            }
            m_repl_from[s][m_repl_count[s]] = b;
            m_repl_to[s][m_repl_count[s]] = r;
            m_repl_count[s]++;
            codes[r - p] = b;
        }
        // Copy 2 carries sequence 1, copy 1 sequence 0; the page past the
        // record stays erased.
        uint8_t* copy2 = m_page2.Page(s);
        uint8_t* copy1 = m_page1.Page(s);
        memset(copy2, 0xFF, m_page_bytes_copy);
        memset(copy1, 0xFF, m_page_bytes_copy);
        HiffsMapRecordWrite(copy2, 1, 0, codes, entries);
        HiffsMapRecordWrite(copy1, 0, 0, codes, entries);
        return fits;
    }

    uint32_t m_hiffs_map_img1;
    uint32_t m_hiffs_map_img2;
    uint32_t m_hiffs_pool_start;
    uint32_t m_Map_PhyBlk_1[4];
    uint32_t m_Map_PhyBlk_2[4];
    uint32_t m_repl_count[4];
    uint32_t m_repl_from[4][MAX_BAD + 1];
    uint32_t m_repl_to[4][MAX_BAD + 1];
    SocketPages m_page1;
    SocketPages m_page2;
};

BB_SCHEME(BBMgr_TD_HIFFS, BBMgr_TD_HIFFS, 214, "MTK_MTD_MP");
