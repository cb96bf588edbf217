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
#include "BBMgr_Skip_PalmOne.h"

#include <stdio.h>

#include "dbgcon.h"

static const char* _BBSchemeName = "Skip PalmOne";
static const char* _BBFileName = "..\\BBMgr_Skip_PalmOne.cpp";
static uint32_t _BBUniqueID = 39;
static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = BBMgr_Skip_PalmOne::Construct;
BB_SCHEME_REGISTRATION(BBMgr_Skip_PalmOne)

enum {
    RECORD_PAGE = 15,
    EARLY_BLOCKS = 4,          // blocks 0..3
    EARLY_BAD_MAX = 2,
    LARGE_PAGE_MAIN_WORDS = 2048,
    SMALL_CRC_MARK_OFFSET = 5
};

static const uint32_t kMagicStart = 0xCEFAADBAu;
static const uint32_t kMagicEnd = 0xAFDEFECAu;
static const uint32_t kCrcPoly = 0x04C11DB7u;

uint32_t BBMgr_Skip_PalmOne::crctab[256];

uint32_t EndianSwap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

BBMgr_Skip_PalmOne::BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_magic_start(0), m_magic_end(0)
{
    for (int s = 0; s < 4; s++)
        m_record_count[s] = 0;
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne()
{
    dbgprintf("BBMgr_Skip_PalmOne: dtor\n");
    for (int s = 0; s < 4; s++)
        m_record_count[s] = 0;
    m_record_page.Release(m_api_p);
}

BadBlockMgr* BBMgr_Skip_PalmOne::Construct(BB_SCHEME_PARAMS* p) { return BB_SCHEME_CONSTRUCT(BBMgr_Skip_PalmOne, p); }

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
        uint32_t listed = m_BBListed[s] < m_list_entries ? m_BBListed[s] : m_list_entries;
        uint32_t early = 0;
        for (uint32_t i = 0; i < listed; i++) {
            if (m_BBList[s][i].block >= EARLY_BLOCKS)
                continue;
            if (++early > EARLY_BAD_MAX) {
                char text[48];
                snprintf(text, sizeof(text), "Too many early bad blocks on Skt%u", s);
                // Reported; the host's answer is not used.
                SocketRefuse(s, text);
            }
        }
        m_record_count[s] = listed;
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
        char text[80];
        snprintf(text, sizeof(text), "Bad block table does not fit one page on Skt%u", SocketNumChange(s + 1));
        if (SocketRefuse(s, text))
            stop = true;
    }
    return stop;
}

void BBMgr_Skip_PalmOne::crc32_init()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; k++)
            c = (c & 0x80000000u) ? (c << 1) ^ kCrcPoly : c << 1;
        crctab[i] = c;
    }
}

uint32_t BBMgr_Skip_PalmOne::calc_crc(const uint8_t* data, int length)
{
    if (length < 4)
        return 0;
    uint32_t r = ((static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
                  (static_cast<uint32_t>(data[2]) << 8) | data[3]) ^
                 0xFFFFFFFFu;
    for (int i = 4; i < length; i++)
        r = ((r << 8) | data[i]) ^ crctab[r >> 24];
    return r ^ 0xFFFFFFFFu;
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
        TablePage rec(m_record_page.Page(s), m_record_page.Bytes());
        rec.Fill(0xFF);
        uint32_t n = m_record_count[s];
        uint32_t listed = m_BBListed[s] < m_list_entries ? m_BBListed[s] : m_list_entries;
        if (n > listed)
            n = listed;
        // Entries and the end marker stay inside the CRC's range.
        uint32_t room = main_bytes >= 12 ? (main_bytes - 12) / 4 : 0;
        if (n > room)
            n = room;
        rec.PutBe32(0, m_magic_start);
        rec.PutLe32(4, n);
        for (uint32_t i = 0; i < n; i++)
            rec.PutLe32(8 + 4 * i, m_BBList[s][i].block & 0xFFFFu);
        rec.PutBe32(8 + 4 * n, m_magic_end);
        crc32_init();
        uint32_t c = calc_crc(m_record_page.Page(s), static_cast<int>(main_bytes));
        rec.PutLe32(crc_at, c);
    }
    m_record_page.Hand(mode, data);
}
