// "Lexmark RBA style", per socket (D device blocks, R = "Lex: Number of
// Reserved blocks", NB = "Lex: Next Block of Reserved Area", default D):
//   bad-list entry j (ascending) is replaced by NB - 1 - j; a replacement
//   that is itself listed is followed on, at most n steps for n entries
//   the pool NB - R .. NB - 1 and the device's last R blocks are never
//   programmed from the image
// Block 0 carries the table, 32-bit fields in the "Lex: Data Swap Mode"
// order (2: little-endian; 1: 16-bit halves low byte first, high half
// first; other: big-endian):
//   page 0, the image's page with
//     68   manufacturer ID (bits 0-7), device ID (bits 8-15)
//     72   main words per block
//     76   main words of the device
//     104  most bad blocks allowed
//     108  the list's byte offset in block 0's main data: 15360 (512-byte
//          pages, page 30) or 130048 (2048-byte pages, page 63, byte 1024)
//     132  main bytes per page
//   page 30 (512-byte pages) or 63 (2048-byte pages), the image's page with
//     the list from byte 0 or 1024: one field per entry, bad block in bits
//     16-31, its replacement in bits 0-15, then 0xFF up to the 64 entries
//     the read-back looks at
// Each of these pages protects one 512-byte sector (main bytes 0-511, or
// 1024-1535 on page 63); that sector's spare quarter (spare 0-15 or 32-47):
//   0 = 0x00, 1..3 = the check byte Q, 4..7, 8..11, 12..15 = the 32-bit
//   ECC word E, little-endian, three times
// With the table protocol the list page is read back at power-up and the
// recorded bad blocks replace the mark scan.
#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "LM_Phapi.h"
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "remap/ReservePool.h"

class BBMgrLexmarkRBA : public SchemeClass<BBMgrLexmarkRBA, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgrLexmarkRBA: dtor\n";
    BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrLexmarkRBA() override;

    void Initialize() override;
    // dev_block[s]: img_block, followed through the socket's replacements.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // min(image blocks, device blocks - R).
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // A read job reads the plain image pages.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return 1; }
    int BB_GetBadBlockInfo(uint8_t* info) override;
    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int) override { return static_cast<int32_t>(m_max_err_bits_blk); }

private:
    BadListView<BadBlockList> List(uint32_t s) const { return BadListView<BadBlockList>(BadBlocks(s)); }
    void PutField(uint8_t* p, uint32_t v) const;
    uint32_t GetField(const uint8_t* p) const;
    void BuildTable(uint32_t s);
    uint32_t ListPage() const { return m_mainarea_sz_bytes == 512 ? 30 : 63; }
    uint32_t ListAt() const { return m_mainarea_sz_bytes == 512 ? 0 : 1024; }
    // Patches socket s's copy of page 0 or of the list page.
    void PatchPage(uint32_t s, uint32_t page, const uint8_t* image);

    uint32_t m_rsv_blocks;      // R
    uint32_t m_next_rsv_blk;    // NB
    uint32_t m_swap_mode;       // "Lex: Data Swap Mode"
    SocketPages m_table_page;   // per socket: the table page, PB bytes
    SocketBlockMap m_repl;      // per socket: replacement of each bad-list entry
    uint32_t m_manufactory_id;
    uint32_t m_device_id;
    uint32_t m_entries_offset;
    int32_t m_table_read[4];       // -1 until the socket's list page is analysed
    uint8_t* m_BadBlockInfo_p;     // D bytes, bit s = bad on socket s
    SocketPages m_out_page;        // per socket: the patched page of block 0
    uint32_t m_max_err_bits_blk;   // "Max Error Bits Per Block", -1 = no limit
    uint32_t m_no_err_start;
    uint32_t m_no_err_blocks;
};

static const char* const kFile = "BBMgr_Lexmark_RBA.cpp";

enum {
    TABLE_IDS = 68,
    TABLE_BLOCK_WORDS = 72,
    TABLE_DEVICE_WORDS = 76,
    TABLE_BAD_MAX = 104,
    TABLE_ENTRIES_OFFSET = 108,
    TABLE_MAIN_BYTES = 132,
    TABLE_LIST = 176,
    READ_BACK_ENTRIES = 64
};

BBMgrLexmarkRBA::BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_rsv_blocks(blk_bad_max),
      m_next_rsv_blk(dev_blocks),
      m_swap_mode(2),
      m_manufactory_id(255),
      m_device_id(255),
      m_entries_offset(0),
      m_table_read(),
      m_BadBlockInfo_p(0),
      m_max_err_bits_blk(0xFFFFFFFFu),
      m_no_err_start(0),
      m_no_err_blocks(0)
{
    for (int s = 0; s < 4; s++)
        m_table_read[s] = -1;
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA()
{
    if (m_BadBlockInfo_p)
        m_api_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = 0;
}

void BBMgrLexmarkRBA::PutField(uint8_t* p, uint32_t v) const
{
    if (m_swap_mode == 2) {
        putLe32(p, 0, v);
    } else if (m_swap_mode == 1) {
        putLe16(p, 0, static_cast<uint16_t>(v >> 16));
        putLe16(p, 2, static_cast<uint16_t>(v));
    } else {
        putBe32(p, 0, v);
    }
}

uint32_t BBMgrLexmarkRBA::GetField(const uint8_t* p) const
{
    if (m_swap_mode == 2)
        return getLe32(p, 0);
    if (m_swap_mode == 1)
        return static_cast<uint32_t>(getLe16(p, 0)) << 16 | getLe16(p, 2);
    return getBe32(p, 0);
}

void BBMgrLexmarkRBA::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_api_p->SFValueGet("Lex: Manufactory ID", &m_manufactory_id)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Lex: Manufactory ID'");
        return;
    }
    if (!m_api_p->SFValueGet("Lex: Device ID", &m_device_id)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Lex: Device ID'");
        return;
    }
    if (!m_api_p->SFValueGet("Lex: Number of Reserved blocks", &m_rsv_blocks)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Missed Special Feature 'Lex: Number of Reserved blocks'");
        return;
    }
    if (m_rsv_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'Lex: Number of Reserved blocks' is over range!");
        return;
    }
    m_next_rsv_blk = m_dev_blocks;
    m_api_p->SFValueGet("Lex: Next Block of Reserved Area", &m_next_rsv_blk);
    // The pool lies on the device and holds R blocks.
    if (m_next_rsv_blk > m_dev_blocks || m_next_rsv_blk < m_rsv_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "the value of 'Lex: Next Block of Reserved Area' is over range!");
        return;
    }
    m_swap_mode = 2;
    m_api_p->SFValueGet("Lex: Data Swap Mode", &m_swap_mode);
    m_max_err_bits_blk = 0xFFFFFFFFu;
    m_api_p->SFValueGet("Max Error Bits Per Block", &m_max_err_bits_blk);
    char text[96];
    snprintf(text, sizeof(text), "Only #%d error-bits allowed at maximum per block\n",
             static_cast<int32_t>(m_max_err_bits_blk));
    MgrLogMsg(text, static_cast<int>(strlen(text)));
    m_no_err_start = 0;
    m_no_err_blocks = 0;
    m_api_p->SFValueGet("No Error Bits Area: Start Block", &m_no_err_start);
    m_api_p->SFValueGet("No Error Bits Area: Num Blocks", &m_no_err_blocks);
    snprintf(text, sizeof(text), "#%d Block(s) from #%d DO NOT allow error-bits\n",
             static_cast<int32_t>(m_no_err_blocks), static_cast<int32_t>(m_no_err_start));
    MgrLogMsg(text, static_cast<int>(strlen(text)));

    if (m_mainarea_sz_bytes == 512)
        m_entries_offset = 30 * 512;
    else if (m_mainarea_sz_bytes == 2048)
        m_entries_offset = 63 * 2048 + 1024;
    else {
        Fail(EXC_SETUP, __LINE__, kFile, "Lex: only 512- and 2048-byte pages supported by this BBM");
        return;
    }
    // The list fits the table page and its own page, and the read-back's 64
    // entries hold every entry when the table protocol is in use.
    uint32_t detect = 0;
    const uint64_t list_bytes = 4ull * m_rsv_blocks;
    if (ListPage() >= m_pages_per_blk || TABLE_LIST + list_bytes > m_page_sz_bytes ||
        ListAt() + list_bytes > m_mainarea_sz_bytes ||
        (m_api_p->SFValueGet("bad block detection", &detect) && detect != 0 && m_rsv_blocks > READ_BACK_ENTRIES)) {
        Fail(EXC_SETUP, __LINE__, kFile, "No Enough space for the BB table\n");
        return;
    }

    SelectBlocks(SELECT_PROGRAM, m_dev_blocks - m_rsv_blocks, m_dev_blocks, false);
    // A pool below the device's end lies among the image's blocks: those are
    // not programmed either, so that no replacement lands on data.
    SelectBlocks(SELECT_PROGRAM, m_next_rsv_blk - m_rsv_blocks, m_next_rsv_blk, false);

    m_repl.Take(m_api_p, m_blk_bad_max + 1, "No Enough memory allocated\n");
    m_table_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF, "No Enough memory allocated\n");
    m_out_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF, "No Enough memory allocated\n");
    if (m_BadBlockInfo_p == 0) {
        m_BadBlockInfo_p = static_cast<uint8_t*>(m_api_p->MemAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
            return;
        }
        memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
}

uint32_t BBMgrLexmarkRBA::NumBlocksProgGet()
{
    uint32_t usable = m_dev_blocks - m_rsv_blocks;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block)
{
    int64_t start = static_cast<int32_t>(m_no_err_start);
    int64_t end = start + static_cast<int32_t>(m_no_err_blocks);
    return block >= start && block < end ? 0 : -1;
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    char text[112];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (IsRefused(s))
            continue;
        auto list = List(s);
        if (list.Count() > m_rsv_blocks) {
            snprintf(text, sizeof(text), "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n", list.Count(),
                     SocketNumChange(s + 1), m_rsv_blocks);
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        for (uint32_t j = 0; j < list.Count(); j++)
            m_repl.Set(s, j, m_next_rsv_blk - list.Rank(list.Block(j)));
        BuildTable(s);
    }
    return stop;
}

void BBMgrLexmarkRBA::BuildTable(uint32_t s)
{
    uint8_t* t = m_table_page.Page(s);
    if (t == 0)
        return;
    m_table_page.Fill(s, 0xFF);
    PutField(t + TABLE_IDS, (m_manufactory_id & 0xFF) | (m_device_id & 0xFF) << 8);
    PutField(t + TABLE_BLOCK_WORDS, m_main_words * m_pages_per_blk);
    PutField(t + TABLE_DEVICE_WORDS, m_dev_blocks * m_main_words * m_pages_per_blk);
    PutField(t + TABLE_BAD_MAX, m_blk_bad_max);
    PutField(t + TABLE_ENTRIES_OFFSET, m_entries_offset);
    PutField(t + TABLE_MAIN_BYTES, m_mainarea_sz_bytes);
    auto list = List(s);
    for (uint32_t j = 0; j < list.Count(); j++)
        PutField(t + TABLE_LIST + 4 * j, list.Block(j) << 16 | (m_repl.Get(s, j) & 0xFFFF));
}

void BBMgrLexmarkRBA::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t d = img_block;
        if (!IsRefused(s)) {
            auto list = List(s);
            // At most one step per entry: a chain that comes back stops.
            for (uint32_t step = 0; step < list.Count(); step++) {
                int i = list.IndexOf(d);
                if (i < 0)
                    break;
                d = m_repl.Get(s, static_cast<uint32_t>(i));
            }
        }
        dev_block[s] = d;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (dev_block[s] >= m_dev_blocks) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
}

void BBMgrLexmarkRBA::PatchPage(uint32_t s, uint32_t page, const uint8_t* image)
{
    uint8_t* out = m_out_page.Page(s);
    const uint8_t* t = m_table_page.Page(s);
    if (out == 0 || t == 0)
        return;
    memcpy(out, image, m_page_sz_bytes);
    uint32_t sector = 0;
    if (page == 0) {
        memcpy(out + TABLE_IDS, t + TABLE_IDS, 12);
        memcpy(out + TABLE_BAD_MAX, t + TABLE_BAD_MAX, 8);
        memcpy(out + TABLE_MAIN_BYTES, t + TABLE_MAIN_BYTES, 4);
    } else {
        sector = ListAt();
        // The whole read-back window: entries past the list are erased, so
        // that the image's bytes there never read back as bad blocks.
        memset(out + sector, 0xFF, 4 * READ_BACK_ENTRIES);
        memcpy(out + sector, t + TABLE_LIST, 4 * List(s).Count());
    }
    uint32_t e = 0;
    uint8_t q = 0;
    GenerateECCandCRC_512(out + sector, &e, &q);
    // The sector's spare quarter: 16 spare bytes per 512 main bytes.
    uint8_t* quarter = out + m_mainarea_sz_bytes + sector / 512 * 16;
    quarter[0] = 0x00;
    quarter[1] = quarter[2] = quarter[3] = q;
    for (uint32_t k = 0; k < 3; k++)
        for (uint32_t i = 0; i < 4; i++)
            quarter[4 + 4 * k + i] = static_cast<uint8_t>(e >> (8 * i));
}

void BBMgrLexmarkRBA::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0 || (page != 0 && page != ListPage()))
        return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (IsRefused(s)) {
            data[s] = 0;
            continue;
        }
        PatchPage(s, page, image);
        data[s] = m_out_page.Page(s);
    }
}

void BBMgrLexmarkRBA::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    DATA_MODE_E mode = DATA_MODE_COMMON;
    uint8_t* pages[4] = {0, 0, 0, 0};
    BadBlockMgr::PageDataGet(block, page, mode, pages, win);
    data = pages[0];
}

// ---------------------------------------------------------------------------
// Table read-back

int BBMgrLexmarkRBA::BB_InitialHandleBBMark()
{
    for (int s = 0; s < 4; s++)
        m_table_read[s] = -1;
    if (m_BadBlockInfo_p)
        memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index != 0)
        return 0;
    block = 0;
    page = static_cast<int>(ListPage());
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index != 0 || data == 0 || m_BadBlockInfo_p == 0)
        return 0;
    char text[112];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* page = m_table_page.Page(s);
        if (!IsActive(s) || data[s] == 0 || page == 0)
            continue;
        // The page as read, in bus order, into the table page (rebuilt by
        // the next check).
        m_table_page.Fill(s, 0xFF);
        BBTable_Flexmemcpy(page, reinterpret_cast<uint8_t*>(data[s]), 0, 0);
        for (uint32_t n = 0; n < READ_BACK_ENTRIES; n++) {
            uint32_t bad = GetField(page + ListAt() + 4 * n) >> 16;
            if (bad == 0xFFFF)
                continue;
            if (bad >= m_dev_blocks) {
                snprintf(text, sizeof(text), "Recorded bad block %u is outside the device on DUT%u \n", bad,
                         SocketNumChange(s + 1));
                RefuseSocket(s, text);
                break;
            }
            m_BadBlockInfo_p[bad] = static_cast<uint8_t>(m_BadBlockInfo_p[bad] | (1u << s));
        }
        m_table_read[s] = 0;
    }
    return 1;
}

int BBMgrLexmarkRBA::BB_GetBadBlockInfo(uint8_t* info)
{
    if (info == 0 || m_BadBlockInfo_p == 0)
        return 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (IsActive(s) && m_table_read[s] == -1)
            return 0;
    memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

BB_SCHEME(BBMgr_Lexmark_RBA, BBMgrLexmarkRBA, 0xDE, "Lexmark RBA style");
