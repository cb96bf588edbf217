// "Skip PalmOne": page 15 of image block 0, per socket (M = main words,
// counted as bytes; N = listed bad blocks):
//   0..3          CE FA AD BA   start marker
//   4..7          N, u32 little-endian
//   8 + 4i        bad block i cut to 16 bits, u32 little-endian
//   8 + 4N        AF DE FE CA   end marker
//   then to M-1   0xFF
//   CRC place     CRC of bytes 0..M-1, u32 little-endian: at M+1..M+4 on a
//                 page of 2048 main words (byte M stays 0xFF), otherwise at
//                 M'..M'+3, M' = M rounded down to a multiple of 4
//   every other byte 0xFF
// The CRC is the most-significant-bit-first CRC-32 of polynomial 0x04C11DB7
// started from the first four bytes complemented, without the four zero
// bytes appended, and complemented at the end. Image blocks skip bad blocks
// from device block 0; a socket with more than two bad blocks among blocks
// 0..3 is reported.
#include <stdio.h>

#include "Crc.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "skip/BBMgr_Skip.h"

class BBMgr_Skip_PalmOne : public SchemeClass<BBMgr_Skip_PalmOne, BBMgr_Skip> {
public:
    static constexpr const char* kDtorText = "BBMgr_Skip_PalmOne: dtor\n";
    using SchemeClass::SchemeClass;

    // Takes the record pages, chooses the CRC's place, then the base set-up.
    void Initialize() override;
    // Page 15 of image block 0: each socket's record; every other page the
    // image's, common to all sockets.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The base checks, then the early-block check and the record lists.
    bool BadBlocksReadNotify() override;

    void MapBlocks();
    // The record's CRC is ecc's PalmOne code, whose table is built once:
    // nothing to prepare.
    static void crc32_init() {}
    // The record CRC of bytes 0 .. length - 1 (0 below four bytes).
    static uint32_t calc_crc(const uint8_t* data, int length)
    {
        return length < 4 ? 0 : PalmOneRecordCrc(data, static_cast<size_t>(length));
    }

private:
    SocketPages m_record_page;
    uint32_t m_record_count[4] = {};
    uint32_t m_magic_start = 0;   // Initialize sets both markers
    uint32_t m_magic_end = 0;
};

// The four bytes of a 32-bit value in reverse order.
uint32_t EndianSwap(uint32_t v);

enum {
    RECORD_PAGE = 15,
    EARLY_BLOCKS = 4,          // blocks 0..3
    EARLY_BAD_MAX = 2,
    LARGE_PAGE_MAIN_WORDS = 2048,
    SMALL_CRC_MARK_OFFSET = 5
};

static const uint32_t kMagicStart = 0xCEFAADBAu;
static const uint32_t kMagicEnd = 0xAFDEFECAu;

// The record page, as drawn above: N and the CRC's place in slots, the end
// marker after the last entry, the CRC over bytes 0 .. M-1 last.
enum { SLOT_COUNT = 0, SLOT_CRC_AT = 1, SLOT_CRC_COVERS = 2, SLOT_MAGIC_START = 3, SLOT_MAGIC_END = 4 };
static const TableField kRecordFields[] = {
    TableSlot(0, 4, SLOT_MAGIC_START, TABLE_BE),
    TableSlot(4, 4, SLOT_COUNT, TABLE_LE),
    TableList(8, 4, TABLE_LE),
    TableSlot(0, 4, SLOT_MAGIC_END, TABLE_BE, TABLE_AT_LIST_END),
    TableCheck(0, 4, SLOT_CRC_COVERS, TABLE_LE, SLOT_CRC_AT),
};
static const TableLayout kRecordLayout = TABLE_LAYOUT(0xFF, kRecordFields);

static uint32_t RecordCrc(const uint8_t* data, uint32_t bytes)
{
    BBMgr_Skip_PalmOne::crc32_init();
    return BBMgr_Skip_PalmOne::calc_crc(data, static_cast<int>(bytes));
}

uint32_t EndianSwap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

void BBMgr_Skip_PalmOne::Initialize()
{
    m_magic_start = kMagicStart;
    m_magic_end = kMagicEnd;
    for (int s = 0; s < 4; s++)
        m_record_count[s] = 0;
    m_record_page.Take(m_api_p, SocketPages::FROM_HOST, m_page_sz_bytes, 0xFF);
    for (uint32_t s = 0; s < 4; s++)
        m_record_page.Fill(s, 0xFF);
    // Where the CRC goes; the algorithm has asked for its mark offset already.
    m_bb_mark_offset = m_main_words == LARGE_PAGE_MAIN_WORDS ? 0 : SMALL_CRC_MARK_OFFSET;
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_PalmOne::MapBlocks()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        BadBlockList bad = BadBlocks(s);
        uint32_t early = 0;
        for (uint32_t b : bad) {
            if (b >= EARLY_BLOCKS)
                break;
            if (++early > EARLY_BAD_MAX) {
                char text[48];
                snprintf(text, sizeof(text), "Too many early bad blocks on Skt%u", s);
                // Reported; the host's answer is not used.
                RefuseSocket(s, text);
            }
        }
        m_record_count[s] = bad.Count();
    }
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    // A record that cannot list every bad block would let the socket's
    // system use one.
    uint32_t room = m_main_words >= 12 ? (m_main_words - 12) / 4 : 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (m_record_count[s] <= room)
            continue;
        if (RefuseSocketFor(s, "Bad block table does not fit one page"))
            stop = true;
    }
    return stop;
}

void BBMgr_Skip_PalmOne::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                     ImagePageInfo& win)
{
    if (block != 0 || page != RECORD_PAGE || !m_record_page.Exists()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    uint32_t main_bytes = m_main_words;   // the record counts main words as bytes
    if (main_bytes > m_page_sz_bytes)
        main_bytes = m_page_sz_bytes;
    uint32_t crc_at = m_bb_mark_offset == 0 ? main_bytes + 1 : main_bytes & ~3u;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        TableValues v;
        BadBlocksAsList(s, v);
        uint32_t n = m_record_count[s] < v.list_count ? m_record_count[s] : v.list_count;
        // Entries and the end marker stay inside the CRC's range.
        uint32_t room = main_bytes >= 12 ? (main_bytes - 12) / 4 : 0;
        if (n > room)
            n = room;
        v.list_count = n;
        v.list_mask = 0xFFFFu;
        v.slot[SLOT_COUNT] = n;
        v.slot[SLOT_MAGIC_START] = m_magic_start;
        v.slot[SLOT_MAGIC_END] = m_magic_end;
        v.slot[SLOT_CRC_AT] = crc_at;
        v.slot[SLOT_CRC_COVERS] = main_bytes;
        v.check = RecordCrc;
        TablePage::Write(m_record_page.Page(s), m_record_page.Bytes(), kRecordLayout, v);
    }
    m_record_page.Hand(mode, data);
}

BB_SCHEME(BBMgr_Skip_PalmOne, BBMgr_Skip_PalmOne, 39, "Skip PalmOne");
