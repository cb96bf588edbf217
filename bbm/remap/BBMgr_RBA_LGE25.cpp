// "RBALGE25", per socket (D device blocks, 2048-byte main area):
//   image block 1976          device block 0, the table block
//   image blocks 0..1983      device block b + 1, or its replacement when
//   (but 1976)                that block is bad
//   device blocks 1985..D-1   the replacement pool, used from D - 1 down
// Device block 1984 takes image block 1983 and is never handed out as a
// replacement, so no replacement lands on programmed data.
//
// Table page (page 0 of block 0), 32-bit words low byte first, in buffer
// order on both buses:
//   0..3     magic 0x8192A5A7 (A7 A5 92 81)
//   4..7     count: the bad user blocks plus the bad pool blocks passed over
//            while looking for replacements
//   8..11    next free pool block: one below the last replacement (D - 1
//            when none)
//   12 + 8n  pair n: bad user block, its replacement (ascending)
//   ..2047   0x00
// Spare (from buffer byte 2048), per 512-byte sector i:
//   16i .. 16i + 8     0xFF
//   16i + 9 .. 16i + 15   the 4-bit BCH parity over GF(2^14) of the sector
//                      followed by the nine 0xFF bytes before it
// The other pages of block 0 are not programmed.
#include "BadBlockMgr.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "remap/ReserveArea.h"
#include "remap/ReservePool.h"
#include <stdint.h>

#include <stdio.h>
#include <string.h>

#include "Bch.h"
#include "LM_Phapi.h"
#include "OnFlashFields.h"
#include "dbgcon.h"

class BBMgrRBALGE25 : public SchemeClass<BBMgrRBALGE25, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgrRBALGE25: dtor\n";
    BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // 1984: image blocks 0..1983.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    // Replacements of socket s; true when the host asks to stop.
    bool MapBlocks(uint32_t s);
    void BMPBufferGenerate(uint32_t s);
    void SetSpareAreaValues(uint8_t* page);
    BadListView<BadBlockList> List(uint32_t s) const { return BadListView<BadBlockList>(BadBlocks(s)); }

    uint32_t m_usRBAStart;          // 1984: the last user block; the pool lies above it
    uint32_t m_rba_blocks;          // D - 1984
    uint32_t m_uba_start_blk;       // 1: the first user block on the device
    uint32_t m_last_user_img_blk;   // 1983
    SocketPages m_table_page;       // per socket: the table page
    SocketBlockMap m_repl;          // per socket: replacement of each bad-list entry
    uint32_t m_bb_header[4][3];     // per socket: magic, count, next free pool block
    uint32_t m_table_img_blk;       // 1976: the image block that goes to block 0
};

static const char* const kFile = "BBMgr_RBA_LGE25.cpp";

enum {
    USER_END = 1984,   // device blocks 1..1984 hold image blocks 0..1983
    TABLE_IMG_BLK = 1976,
    MAIN_BYTES = 2048,
    HEADER_BYTES = 12,
    PAIR_BYTES = 8,
    SECTOR = 512,
    SPARE_CHUNK = 16,
    SPARE_LEAD = 9,   // 0xFF bytes of the chunk ahead of the parity
    PARITY = 7
};
static const uint32_t kMagic = 0x8192A5A7u;

BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_usRBAStart(USER_END),
      m_rba_blocks(0),
      m_uba_start_blk(1),
      m_last_user_img_blk(USER_END - 1),
      m_bb_header(),
      m_table_img_blk(TABLE_IMG_BLK)
{
}

void BBMgrRBALGE25::Initialize()
{
    m_rba_blocks = m_dev_blocks > USER_END ? m_dev_blocks - USER_END : 0;
    if (const char* fault = ReserveAreaReport(m_api_p, m_dev_blocks, m_img_blocks, m_rba_blocks, m_uba_start_blk)) {
        Fail(EXC_SETUP, __LINE__, kFile, fault);
        return;
    }
    // The user area ends at 1984 and at least one pool block lies above it.
    if (m_dev_blocks <= USER_END) {
        Fail(EXC_SETUP, __LINE__, kFile, "Device too small for the RBALGE25 reserved area");
        return;
    }
    if (m_main_words * m_dev_word_size != MAIN_BYTES || m_spare_words * m_dev_word_size < 4 * SPARE_CHUNK) {
        Fail(EXC_SETUP, __LINE__, kFile, "Only 2048-byte pages with a 64-byte spare area supported by this BBM");
        return;
    }
    // The table block is an image block: the image must reach it.
    if (m_img_blocks < USER_END) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks too few for the RBALGE25 table block");
        return;
    }

    // Every bad block of a socket must fit the pool and the table page.
    uint32_t fit = (MAIN_BYTES - HEADER_BYTES) / PAIR_BYTES;
    if (m_blk_bad_max > m_rba_blocks)
        m_blk_bad_max = m_rba_blocks;
    if (m_blk_bad_max > fit)
        m_blk_bad_max = fit;
    BadBlockMgr::Initialize();

    m_table_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0x00,
                      "No Enough memory for the RBALGE25 table page\n");
    m_repl.Take(m_api_p, m_blk_bad_max + 1, "No Enough memory for the RBALGE25 replacement list\n");

    SelectBlocks(SELECT_PROGRAM, m_table_img_blk, m_table_img_blk + 1, true);
    SelectBlocks(SELECT_PROGRAM, USER_END, m_dev_blocks, false);
}

uint32_t BBMgrRBALGE25::NumBlocksProgGet() { return m_last_user_img_blk + 1; }

uint32_t BBMgrRBALGE25::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgrRBALGE25::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (MapBlocks(s))
            stop = true;
        BMPBufferGenerate(s);
    }
    return stop;
}

bool BBMgrRBALGE25::MapBlocks(uint32_t s)
{
    char text[96];
    auto list = List(s);
    m_bb_header[s][0] = kMagic;
    if (list.Has(0)) {
        // The framework's check has failed the socket already.
        snprintf(text, sizeof(text), "0 block is bad block on DUT%u \n", SocketNumChange(s + 1));
        m_api_p->EvtLogPost(text);
    }
    uint32_t count = 0;
    uint32_t j = m_dev_blocks - 1;
    for (uint32_t i = 0; i < list.Count(); i++) {
        uint32_t b = list.Block(i);
        m_repl.Set(s, i, b);
        if (b == 0 || b > USER_END)
            continue;
        count++;
        while (j > USER_END && list.Has(j)) {
            j--;
            count++;
        }
        if (j <= USER_END) {
            snprintf(text, sizeof(text), "No good reserved block left for block %u on DUT%u \n", b,
                     SocketNumChange(s + 1));
            return RefuseSocket(s, text);
        }
        m_repl.Set(s, i, j);
        j--;
    }
    m_bb_header[s][1] = count;
    m_bb_header[s][2] = j;
    return false;
}

void BBMgrRBALGE25::BMPBufferGenerate(uint32_t s)
{
    uint8_t* page = m_table_page.Page(s);
    if (page == 0)
        return;
    m_table_page.Fill(s, 0x00);
    if (IsRefused(s))
        return;
    putLe32(page, 0, m_bb_header[s][0]);
    putLe32(page, 4, m_bb_header[s][1]);
    putLe32(page, 8, m_bb_header[s][2]);
    auto list = List(s);
    uint32_t at = HEADER_BYTES;
    for (uint32_t i = 0; i < list.Count(); i++) {
        uint32_t b = list.Block(i);
        if (b == 0 || b > USER_END)
            continue;
        putLe32(page, at, b);
        putLe32(page, at + 4, m_repl.Get(s, i));
        at += PAIR_BYTES;
    }
    SetSpareAreaValues(page);
}

void BBMgrRBALGE25::SetSpareAreaValues(uint8_t* page)
{
    uint8_t message[SECTOR + SPARE_LEAD];
    memset(message + SECTOR, 0xFF, SPARE_LEAD);
    for (uint32_t i = 0; i < MAIN_BYTES / SECTOR; i++) {
        uint8_t* chunk = page + MAIN_BYTES + SPARE_CHUNK * i;
        memset(chunk, 0xFF, SPARE_CHUNK);
        memcpy(message, page + SECTOR * i, SECTOR);
        nand_calculate_ecc_BRCM_bch(message, chunk + SPARE_LEAD);
    }
}

void BBMgrRBALGE25::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (img_block == m_table_img_blk) {
            dev_block[s] = 0;
            continue;
        }
        uint32_t d = img_block + 1;
        dev_block[s] = d;
        if (IsRefused(s))
            continue;
        int i = List(s).IndexOf(d);
        if (i >= 0 && d <= USER_END)
            dev_block[s] = m_repl.Get(s, static_cast<uint32_t>(i));
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (dev_block[s] >= m_dev_blocks) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
}

void BBMgrRBALGE25::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != m_table_img_blk)
        return;
    if (page == 0) {
        m_table_page.Hand(mode, data);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
            if (IsRefused(s))
                data[s] = 0;
        return;
    }
    mode = DATA_MODE_COMMON;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        data[s] = 0;
}

BB_SCHEME(BBMgr_RBA_LGE25, BBMgrRBALGE25, 0x10F, "RBALGE25");
