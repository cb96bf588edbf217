// "HYUNDAI", per socket (D device blocks, k = D / 1024, S = D - 20k - 2):
//   0 .. S           user blocks: the block itself, or its replacement
//   S + 1 .. D - 3   the replacement pool, used from D - 3 down; its image
//                    blocks S .. D - 3 are not programmed
//   D - 2, D - 1     the two table copies: the image's blocks, page 0 of
//                    each replaced by the socket's table page
// Table page, buffer order on both buses:
//   0..1    81 7E
//   2..3    count: pool blocks used up from the top (replacements given and
//           bad pool blocks passed over), u16 little-endian
//   4 + 4n  pair n: bad block, its replacement (0 for a bad pool block),
//           u16 little-endian each, for the bad blocks below D - 2
//   then    0xFF
// Spare (from the first spare byte): 64 bytes of 0xFF but bytes 6..8, the
// complemented 3-byte Hamming code of page bytes 0..511.
// A socket whose table block is bad, or whose pool runs out, is refused.
#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "LM_Phapi.h"
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "remap/ReserveArea.h"
#include "remap/ReservePool.h"

class BBMgrHYUNDAI : public SchemeClass<BBMgrHYUNDAI, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgrHYUNDAI: dtor\n";
    BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS);

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // D: the table copies are the device's last two blocks.
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

private:
    BadListView<BadBlockList> List(uint32_t s) const { return BadListView<BadBlockList>(BadBlocks(s)); }
    // Replacements of socket s; true when the host asks to stop.
    bool MapBlocks(uint32_t s);
    void BMPBufferGenerate(uint32_t s);
    void SetSpareAreaValues(uint8_t* page);

    uint32_t m_usRBAStart;         // S: the last user block
    uint32_t m_rba_blocks;         // 20k
    uint32_t m_uba_start_blk;      // 0
    SocketPages m_table_page;      // per socket: the table page
    uint32_t m_bb_header[4][2];    // per socket: 0x817E and the count
    SocketBlockMap m_repl;         // per socket: replacement of each bad-list entry
    uint32_t m_table_img_blk[2];   // D - 2, D - 1
};

static const char* const kFile = "BBMgr_HyundaiTelecom.cpp";

enum { HEADER = 0x817E, SPARE_IMAGE = 64, ECC_AT = 6, ECC_SECTOR = 512 };

BBMgrHYUNDAI::BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_usRBAStart(0),
      m_rba_blocks(0),
      m_uba_start_blk(0),
      m_bb_header(),
      m_table_img_blk()
{
}

void BBMgrHYUNDAI::Initialize()
{
    const uint32_t k = m_dev_blocks / 1024;
    m_rba_blocks = 20 * k;
    m_uba_start_blk = 0;
    if (const char* fault = ReserveAreaReport(m_api_p, m_dev_blocks, m_img_blocks, m_rba_blocks, m_uba_start_blk)) {
        Fail(EXC_SETUP, __LINE__, kFile, fault);
        return;
    }
    // The pool and the two table blocks leave at least block 0 to the user.
    if (static_cast<uint64_t>(m_rba_blocks) + 3 > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "UBA start block is in RBA area.");
        return;
    }
    m_usRBAStart = m_dev_blocks - m_rba_blocks - 2;
    m_table_img_blk[0] = m_dev_blocks - 2;
    m_table_img_blk[1] = m_dev_blocks - 1;

    if (m_blk_bad_max > m_rba_blocks)
        m_blk_bad_max = m_rba_blocks;
    BadBlockMgr::Initialize();

    // Every pair fits the main area, the code's sector lies in it and the
    // spare image fits the spare area.
    const uint32_t main_bytes = m_main_words * m_dev_word_size;
    if (main_bytes < ECC_SECTOR || 4ull + 4ull * m_blk_bad_max > main_bytes ||
        m_spare_words * m_dev_word_size < SPARE_IMAGE) {
        Fail(EXC_SETUP, __LINE__, kFile, "No Enough space for the BB table\n");
        return;
    }
    m_table_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF,
                      "No Enough memory for the HYUNDAI table page\n");
    m_repl.Take(m_api_p, m_blk_bad_max + 1, "No Enough memory for the HYUNDAI replacement list\n");

    SelectBlocks(SELECT_PROGRAM, m_dev_blocks - 2, m_dev_blocks, true);
    SelectBlocks(SELECT_PROGRAM, m_usRBAStart, m_dev_blocks - 2, false);
}

bool BBMgrHYUNDAI::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (IsRefused(s))
            continue;
        if (MapBlocks(s))
            stop = true;
        BMPBufferGenerate(s);
    }
    return stop;
}

bool BBMgrHYUNDAI::MapBlocks(uint32_t s)
{
    char text[96];
    auto list = List(s);
    m_bb_header[s][0] = HEADER;
    // The tables stay on the device's last two blocks.
    if (list.Has(m_dev_blocks - 2) || list.Has(m_dev_blocks - 1)) {
        snprintf(text, sizeof(text), "No good block for the table area on Skt%u", SocketNumChange(s + 1));
        return RefuseSocket(s, text);
    }
    uint32_t count = 0;
    uint32_t f = m_dev_blocks - 3;
    for (uint32_t i = 0; i < list.Count(); i++) {
        uint32_t b = list.Block(i);
        m_repl.Set(s, i, 0);
        if (b > m_usRBAStart)
            continue;
        while (f > m_usRBAStart && list.Has(f)) {
            f--;
            count++;
        }
        if (f <= m_usRBAStart) {
            snprintf(text, sizeof(text), "No good reserved block left for block %u on Skt%u", b,
                     SocketNumChange(s + 1));
            return RefuseSocket(s, text);
        }
        m_repl.Set(s, i, f);
        count++;
        f--;
    }
    m_bb_header[s][1] = count;
    dbgprintf("============Bad Block ReAlocate Debug Log============\n");
    for (uint32_t i = 0; i < list.Count(); i++)
        if (list.Block(i) <= m_usRBAStart)
            dbgprintf("Log Block#%u\t Phy Block#%u\n", list.Block(i), m_repl.Get(s, i));
    return false;
}

void BBMgrHYUNDAI::BMPBufferGenerate(uint32_t s)
{
    uint8_t* page = m_table_page.Page(s);
    if (page == 0)
        return;
    m_table_page.Fill(s, 0xFF);
    if (IsRefused(s))
        return;
    putBe16(page, 0, static_cast<uint16_t>(m_bb_header[s][0]));
    putLe16(page, 2, static_cast<uint16_t>(m_bb_header[s][1]));
    auto list = List(s);
    uint32_t at = 4;
    for (uint32_t i = 0; i < list.Count(); i++) {
        uint32_t b = list.Block(i);
        if (b >= m_dev_blocks - 2)
            continue;
        putLe16(page, at, static_cast<uint16_t>(b));
        putLe16(page, at + 2, static_cast<uint16_t>(m_repl.Get(s, i)));
        at += 4;
    }
    SetSpareAreaValues(page);
}

void BBMgrHYUNDAI::SetSpareAreaValues(uint8_t* page)
{
    uint8_t spare[SPARE_IMAGE];
    memset(spare, 0xFF, sizeof(spare));
    Calculate_ECC(page, spare + ECC_AT);
    memcpy(page + m_main_words * m_dev_word_size, spare, sizeof(spare));
}

void BBMgrHYUNDAI::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = img_block;
        if (IsRefused(s) || img_block > m_usRBAStart)
            continue;
        int i = List(s).IndexOf(img_block);
        if (i >= 0)
            dev_block[s] = m_repl.Get(s, static_cast<uint32_t>(i));
    }
    if (img_block >= m_dev_blocks)
        Fail(EXC_RANGE, __LINE__, kFile, 0);
}

void BBMgrHYUNDAI::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (page != 0 || (block != m_table_img_blk[0] && block != m_table_img_blk[1]))
        return;
    m_table_page.Hand(mode, data);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (IsRefused(s))
            data[s] = 0;
}

BB_SCHEME(BBMgr_HyundaiTelecom, BBMgrHYUNDAI, 0xDA, "HYUNDAI");
