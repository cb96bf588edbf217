// What BadBlockMgr gives every scheme: start-up, the per-socket bad-block
// lists, the services (the bounded lists, refusing a socket, settings, block
// selection), the event-log listing, the plain page source (the image page
// straight from the host's window), the skip translation and the small copy
// helpers.
#include "BadBlockMgr.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "BBmarkMap.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

static const char* const kFile = "BadBlockMgr.cpp";

// Longest event-log line MgrLogMsg posts.
enum { EVT_LINE_MAX = 85 };

// These texts are the keys under which SFValueGet looks the settings up, besides appearing in
// error texts. A changed letter asks for a different setting.
const char* BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

// Only copies and derives values; the lists are allocated in Initialize, which has to run before
// bad blocks are reported. A data_width of 16 with 1024 main and 32 spare words gives 1056 words
// and 2112 bytes per page and a device word of 2 bytes.
BadBlockMgr::BadBlockMgr(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                         uint32_t main_words, uint32_t spare_words, FlashProgAPI* api_p, uint8_t data_width,
                         uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                         uint32_t die_img_end, uint32_t dev_avail_size, uint32_t bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_img_start(die_img_start),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_img_end(die_img_end),
      m_pages_per_blk(pages_per_blk),
      m_main_words(main_words),
      m_main_words_copy(main_words),
      m_spare_words(spare_words),
      m_page_words(main_words + spare_words),
      m_mainarea_sz_bytes(main_words * data_width / 8),
      m_spare_sz_bytes(spare_words * data_width / 8),
      m_page_bytes_copy((main_words + spare_words) * (data_width / 8u)),
      m_page_sz_bytes((main_words + spare_words) * (data_width / 8u)),
      m_dev_word_size(data_width / 8u),
      m_data_width(data_width),
      m_spare_enabled(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(false),
      m_api_p(api_p),
      m_BBTableTmp(0),
      m_bb_mark_offset(bb_mark_offset),
      m_post_count(0),
      m_list_entries(0),
      m_refused_mask(0),
      m_built(false)
{
    // The null pointers let the destructor and the first Initialize delete the lists without
    // asking whether they were ever allocated.
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        m_BBList[s] = 0;
        m_BBListed[s] = 0;
        m_BBFound[s] = 0;
    }
}

BadBlockMgr::~BadBlockMgr()
{
    dbgprintf("%s", kDtorText);
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        delete[] m_BBList[s];
        m_BBList[s] = 0;
    }
    delete[] m_BBTableTmp;
    m_BBTableTmp = 0;
    // LM_Phapi must not keep a scheme that no longer exists.
    if (LM_Phapi::m_BBMgr_p == this)
        LM_Phapi::RegisterAPI(0);
}

// Reports through the host when there is one and through ExcErrorMsg otherwise. Control may come
// back, so callers return or go on with a fallback value after it.
void BadBlockMgr::Fail(uint32_t code, uint16_t line, const char* file, const char* text)
{
    if (m_api_p)
        m_api_p->ExceptionThrow(code, line, file, text);
    else
        ExcErrorMsg(code, line, file, text);
}

// ---------------------------------------------------------------------------
// Start-up and the bad-block lists

void BadBlockMgr::Initialize()
{
    if (m_api_p == 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: m_api_p != NULL");
        return;
    }
    uint32_t v = 0;
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 0;
    // Both settings are optional. Left at 0 they describe an empty area, which no block can fall
    // into when RefuseByListRules checks it.
    if (m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &v))
        m_needed_good_blk_start = v;
    v = 0;
    if (m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &v))
        m_needed_good_blk_size = v;
    // Summed in 64 bits: a start near 2^32 must not wrap into the device.
    if (static_cast<uint64_t>(m_needed_good_blk_start) + m_needed_good_blk_size > m_dev_blocks) {
        // The area may end exactly at the device's end: on 1024 blocks, start 1000 with 24 blocks
        // is accepted and with 25 refused.
        Fail(EXC_SETUP, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
        return;
    }

    // Set whatever the "Spare area" setting says; that setting is only logged below.
    // NumWordsProgPerPageGet therefore counts the spare words from here on.
    m_spare_enabled = 1;

    v = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &v)) {
        static const char* const kSpareText[] = {"unused",    "enabled",          "ecc",
                                                 "ecc linux", "update ecc field", "ecc imx31"};
        // The setting's value is an index into the texts, so it is checked against the table size
        // first: 2 gives "ecc", and 6 is already past the end.
        const char* opt = v < sizeof(kSpareText) / sizeof(kSpareText[0]) ? kSpareText[v] : "unkonw option";
        char line[64];
        snprintf(line, sizeof(line), "Spare Area settings = %s", opt);
        m_api_p->EvtLogPost(line);
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM has other "
                  "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // Each block is reported at most once per socket, so a list never needs
    // more than one entry per device block plus the overflow entry.
    uint32_t entries = m_blk_bad_max < m_dev_blocks ? m_blk_bad_max + 1 : m_dev_blocks + 1;
    // A repeated start with the same size keeps the memory and only clears it. m_BBTableTmp is
    // allocated last, so a non-null value proves that all the lists exist, and a start that failed
    // halfway is done again from the beginning. With m_blk_bad_max 20 on 1024 blocks each list has
    // 21 entries.
    if (m_BBTableTmp == 0 || entries != m_list_entries) {
        for (int s = 0; s < MAX_SOCKET_NUM; s++) {
            delete[] m_BBList[s];
            m_BBList[s] = 0;
        }
        delete[] m_BBTableTmp;
        m_BBTableTmp = 0;
        m_list_entries = entries;
        for (int s = 0; s < MAX_SOCKET_NUM; s++) {
            // The nothrow form turns a lack of memory into a null pointer, which is reported
            // through Fail instead of leaving as a C++ exception.
            m_BBList[s] = new (std::nothrow) BadBlkTable[entries];
            if (m_BBList[s] == 0) {
                Fail(EXC_SETUP, __LINE__, kFile, "Not enough memory for the bad block lists");
                return;
            }
        }
        m_BBTableTmp = new (std::nothrow) uint32_t[entries];
        if (m_BBTableTmp == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Not enough memory for the bad block lists");
            return;
        }
    }
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        memset(m_BBList[s], 0, sizeof(BadBlkTable) * entries);
        m_BBListed[s] = 0;
        m_BBFound[s] = 0;
    }
    memset(m_BBTableTmp, 0, sizeof(uint32_t) * entries);

    m_post_count = 0;
    m_initialized = true;
    // The scheme is registered as the last step, when its lists are allocated and cleared, so
    // LM_Phapi does not get a half-prepared object.
    if (!LM_Phapi::m_initialized)
        theLM_Phapi.Initialize();
    LM_Phapi::RegisterAPI(this);
}

// Bit s of mask stands for socket s, so 0x5 reports the block for sockets 0 and 2. m_BBFound
// counts every report, including one that ListBadBlock drops as a duplicate or for lack of room;
// PostBadBlockInfo shows the difference.
int BadBlockMgr::ReportBadBlock(uint16_t mask, uint32_t block)
{
    if (!m_initialized) {
        Fail(EXC_ASSERT, __LINE__, kFile, "not intialized");
        return 1;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if ((mask & (1u << s)) == 0)
            continue;
        ListBadBlock(s, block);
        m_BBFound[s]++;
    }
    return 0;
}

void BadBlockMgr::ListBadBlock(uint32_t s, uint32_t block)
{
    if (s >= MAX_SOCKET_NUM || m_BBList[s] == 0)
        return;
    uint32_t n = m_BBListed[s] < m_list_entries ? m_BBListed[s] : m_list_entries;
    // One entry more than m_blk_bad_max is accepted and the rest is dropped. With a maximum of 20
    // the 21st entry is what lets RefuseByListRules see that the socket has too many.
    if (n > m_blk_bad_max || n >= m_list_entries)
        return;
    // The algorithm reports in ascending order, so this is an append; a
    // block out of order still goes to its place, and a block already
    // listed is not listed twice.
    uint32_t at = n;
    while (at > 0 && m_BBList[s][at - 1].block >= block) {
        if (m_BBList[s][at - 1].block == block)
            return;
        at--;
    }
    // Entries above the place move up from the end, so none is overwritten before it is copied.
    // Block 7 into 5, 9, 12 stops at index 1, moves 12 and 9 up and gives 5, 7, 9, 12.
    for (uint32_t i = n; i > at; i--)
        m_BBList[s][i] = m_BBList[s][i - 1];
    m_BBList[s][at].block = block;
    m_BBList[s][at].repl_block = 0;
    // The list is now ascending without duplicates again. IsListed's binary search relies on the
    // order, and the skip translation on each block being counted once.
    m_BBListed[s] = n + 1;
}

// Empties the lists, the counters and the refusals for the next set of devices. The memory and the
// settings read by Initialize stay.
void BadBlockMgr::NewDevicesNotify()
{
    if (!m_initialized) {
        Fail(EXC_ASSERT, __LINE__, kFile, "not intialized");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        memset(m_BBList[s], 0, sizeof(BadBlkTable) * m_list_entries);
        m_BBListed[s] = 0;
        m_BBFound[s] = 0;
    }
    m_refused_mask = 0;
}

bool BadBlockMgr::BadBlocksReadNotify() { return RefuseByListRules(true); }

// Each socket gets at most one reason, the excess of bad blocks before the position of a single
// one. All sockets are examined even after one asks to stop, so that each bad device is reported.
// With block0_refuses false, a bad block 0 is accepted.
bool BadBlockMgr::RefuseByListRules(bool block0_refuses)
{
    bool stop = false;
    uint64_t area_end = static_cast<uint64_t>(m_needed_good_blk_start) + m_needed_good_blk_size;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t k = HostSocketOf(s);
        BadBlockList bad = BadBlocks(s);
        char text[96];
        text[0] = '\0';
        if (bad.Count() > m_blk_bad_max) {
            snprintf(text, sizeof(text), "To many bad blocks on Skt%u, need:%u blocks", k, bad.Count() + 1);
            // The extra entry has served its purpose once the excess is detected. Cutting the list
            // back keeps later listings and translations within the permitted maximum.
            m_BBListed[s] = m_blk_bad_max;
        } else {
            for (uint32_t b : bad) {
                if (b == 0 && block0_refuses) {
                    snprintf(text, sizeof(text), "Block 0 is bad on Skt%u", k);
                    break;
                }
                // Block 0 is left out here because block0_refuses alone decides about it, even
                // when the required area starts at 0.
                if (b != 0 && b >= m_needed_good_blk_start && b < area_end) {
                    snprintf(text, sizeof(text), "Bad block in Required good block area on Skt%u", k);
                    break;
                }
            }
        }
        if (text[0] != '\0' && RefuseSocket(s, text))
            stop = true;
    }
    return stop;
}

void BadBlockMgr::PostBadBlockInfo()
{
    m_post_count++;
    uint32_t most = 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if (BadBlocks(s).Count() > most)
            most = BadBlocks(s).Count();
    // Sized for the socket with the longest list: 60 bytes for the head of the line and 8 per
    // block, enough for a space, six digits and a comma. Twenty blocks give 220 bytes.
    uint32_t size = 8 * most + 60;
    char* msg = new (std::nothrow) char[size];
    if (msg == 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "Not enough memory for the bad block listing");
        return;
    }
    uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint32_t k = HostSocketOf(s);
        BadBlockList bad = BadBlocks(s);
        size_t len = static_cast<size_t>(snprintf(msg, size, "Skt%u bad blocks= ", k));
        // A disabled socket shows no count of found blocks, but blocks still in its list are
        // printed behind the note.
        if ((active & (1u << s)) == 0) {
            len += static_cast<size_t>(snprintf(msg + len, size - len, "<disabled> "));
        } else {
            len += static_cast<size_t>(snprintf(msg + len, size - len, "<%2u>", m_BBFound[s]));
            if (m_BBFound[s] > bad.Count())
                len += static_cast<size_t>(snprintf(msg + len, size - len, " found(only %2u listed)", bad.Count()));
        }
        for (uint32_t b : bad) {
            char piece[16];
            size_t n = static_cast<size_t>(snprintf(piece, sizeof(piece), " %u,", b));
            // Tested before the copy, so the buffer is not overrun; it is freed before the
            // assertion is reported because the function leaves here.
            if (len + 6 >= size || len + n >= size) {
                delete[] msg;
                ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
                return;
            }
            memcpy(msg + len, piece, n + 1);
            len += n;
        }
        // A buffer of up to 85 bytes holds at most 84 characters and fits in one log line. From
        // four listed blocks on, size is 92 or more and MgrLogMsg splits the text where needed.
        if (size > EVT_LINE_MAX)
            MgrLogMsg(msg, static_cast<int>(size));
        else
            m_api_p->EvtLogPost(msg);
    }
    delete[] msg;
}

// ---------------------------------------------------------------------------
// Event-log text

void BadBlockMgr::MgrLogMsg(const char* text, int buf_len)
{
    if (text == 0)
        return;
    size_t n = 0;
    // The length is counted only up to buf_len, so a buffer without a terminator is not read past
    // its end.
    if (buf_len > 0)
        while (n < static_cast<size_t>(buf_len) && text[n] != '\0')
            n++;
    char line[EVT_LINE_MAX + 1];
    // Text that fits in one line is posted as it is. A buf_len of 0 or less gives no length to
    // split by, so the text goes out whole, however long.
    if (buf_len <= 0 || n == 0 || n <= EVT_LINE_MAX) {
        if (buf_len > 0 && n == static_cast<size_t>(buf_len)) {
            // No terminator inside the buffer: post what the buffer holds.
            memcpy(line, text, n);
            line[n] = '\0';
            m_api_p->EvtLogPost(line);
        } else {
            m_api_p->EvtLogPost(text);
        }
        return;
    }
    size_t p = 0;
    while (p < n) {
        size_t take;
        if (n - p <= EVT_LINE_MAX) {
            take = n - p;
        } else {
            // Up to and including the last comma among p + 1 .. p + 84. A run
            // without a comma is cut at the longest line.
            take = EVT_LINE_MAX;
            // The search runs backwards from the 85th character, so the line is as long as it can
            // be without cutting a number in two. With the last comma at offset 82 the line takes
            // 83 characters and the next one starts behind the comma. At least one character is
            // taken each time, so the loop ends.
            for (size_t i = p + EVT_LINE_MAX - 1; i > p; i--) {
                if (text[i] == ',') {
                    take = i - p + 1;
                    break;
                }
            }
        }
        memcpy(line, text + p, take);
        line[take] = '\0';
        m_api_p->EvtLogPost(line);
        p += take;
    }
}

// ---------------------------------------------------------------------------
// Page data

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t, uint32_t)
{
    return m_spare_enabled ? m_main_words + m_spare_words : m_main_words;
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t block, uint32_t page)
{
    return NumWordsProgPerPageGet(block, page);
}

// Hands out a pointer into the host's window without copying, so the data is valid only as long as
// the window is. When a check fails, data is left as the caller set it, which is why
// PageDataGetRead starts with null pointers.
void BadBlockMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    mode = DATA_MODE_COMMON;
    uint64_t page_bytes = m_page_sz_bytes;
    // Computed in 64 bits because an image can exceed 4 GiB. Block 2, page 3 with 64 pages of 2112
    // bytes is page 131 and starts at byte 276672.
    uint64_t offset = (static_cast<uint64_t>(block) * m_pages_per_blk + page) * page_bytes;
    uint64_t image_bytes = static_cast<uint64_t>(m_img_blocks) * m_pages_per_blk * page_bytes;
    if (offset >= image_bytes) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    // A page number equal to the pages per block would be the next block's
    // first page: refused like any page past the block.
    if ((block > NumBlocksProgGet() && block > NumBlocksReadGet()) || page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    // The window holds image bytes win_off .. win_off + (end - beg).
    if (win.beg_data_p == 0 || win.end_data_p == 0 || win.end_data_p < win.beg_data_p || page_bytes == 0) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    uint64_t win_off = (static_cast<uint64_t>(win.img_offset_hi) << 32) | win.img_offset_lo;
    // end_data_p points at the last byte, not behind it. A window of 4224 bytes from offset 0 has
    // win_last 4223, and the page at 2112 ends exactly there and fits.
    uint64_t win_last = win_off + static_cast<uint64_t>(win.end_data_p - win.beg_data_p);
    if (offset < win_off || offset + page_bytes - 1 > win_last) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    uint8_t* p = win.beg_data_p + static_cast<size_t>(offset - win_off);
    for (int s = 0; s < MAX_SOCKET_NUM; s++)
        data[s] = p;
}

// The qualified call takes the plain image page even when a scheme overrides PageDataGet. After a
// failed check data is null.
void BadBlockMgr::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    DATA_MODE_E mode = DATA_MODE_COMMON;
    uint8_t* ptrs[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, win);
    data = ptrs[0];
}

// Bit s of placed tells whether the page has a place on socket s. With no place anywhere the
// window is not looked at, so a page outside it raises no range error.
void BadBlockMgr::PlacedPageDataGet(uint8_t placed, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                    ImagePageInfo& win)
{
    if (placed == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
            data[s] = 0;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    LeaveOutSockets(placed, mode, data);
}

void BadBlockMgr::LeaveOutSockets(uint8_t placed, DATA_MODE_E& mode, uint8_t** data)
{
    // With all four sockets placed nothing is left out, and the common mode with its single
    // pointer can stay.
    if (placed == 0xF)
        return;
    // In common mode data[0] speaks for all sockets, so it is copied to the others before the mode
    // changes. A placed value of 0x5 then keeps sockets 0 and 2 and sets 1 and 3 to null.
    if (mode == DATA_MODE_COMMON)
        for (uint32_t s = 1; s < MAX_SOCKET_NUM; s++)
            data[s] = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++)
        if ((placed & (1u << s)) == 0)
            data[s] = 0;
}

// Drops a page of nothing but 0xFF, the erased state, from programming by giving every socket a
// null pointer. Other operations keep the page, since a read or compare still needs its content. p
// must point at a whole page of m_page_sz_bytes.
void BadBlockMgr::SkipBlankProgramPage(const uint8_t* p, uint32_t block, uint32_t page, uint8_t** data)
{
    const uint32_t* op = m_api_p->OpInfoGet();
    if (op == 0 || op[0] != HOST_OP_PROGRAM || p == 0)
        return;
    for (uint32_t i = 0; i < m_page_sz_bytes; i++)
        if (p[i] != 0xFF)
            return;
    for (int s = 0; s < MAX_SOCKET_NUM; s++)
        data[s] = 0;
    dbgprintf("Page Skip on Blk = %u, Page = %u\n", block, page);
}

void BadBlockMgr::PlacedPageDataGetRead(uint8_t placed, uint32_t block, uint32_t page, uint8_t*& data,
                                        ImagePageInfo& win)
{
    const uint8_t active = static_cast<uint8_t>(ActiveSockets() & 0xF);
    // There is one pointer for all sockets, so a single active socket without a place takes the
    // page away from all of them. Active 0x7 with placed 0x5 leaves bit 1 and gives null; an
    // inactive socket has no say.
    if ((active & ~placed) != 0) {
        data = 0;
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, win);
}

// ---------------------------------------------------------------------------
// Services

BadBlockMgr::BadBlockList BadBlockMgr::BadBlocks(uint32_t s) const
{
    // An unknown socket or a missing list gives an empty list, so callers can loop over the result
    // without a check of their own.
    if (s >= MAX_SOCKET_NUM || m_BBList[s] == 0)
        return BadBlockList(0, 0);
    return BadBlockList(m_BBList[s], m_BBListed[s] < m_list_entries ? m_BBListed[s] : m_list_entries);
}

// Exposes the list in place instead of copying it. The stride is the size of a whole BadBlkTable,
// so a reader steps from one block number to the next across repl_block. The pointer refers to the
// live list and is null when the list is empty.
void BadBlockMgr::BadBlocksAsList(uint32_t s, TableValues& v) const
{
    BadBlockList bad = BadBlocks(s);
    v.list = bad.Count() ? &m_BBList[s][0].block : 0;
    v.list_count = bad.Count();
    v.list_stride = sizeof(BadBlkTable);
}

// Counts from first up to but not including end. The bounds have 64 bits so that end can lie one
// past the highest 32-bit block number.
uint32_t BadBlockMgr::BadCountIn(uint32_t s, uint64_t first, uint64_t end) const
{
    uint32_t count = 0;
    for (uint32_t b : BadBlocks(s))
        if (b >= first && b < end)
            count++;
    return count;
}

bool BadBlockMgr::IsListed(uint32_t s, uint32_t block) const
{
    BadBlockList bad = BadBlocks(s);
    // Ascending: a binary search.
    uint32_t lo = 0;
    uint32_t hi = bad.Count();
    // The block can only be at lo up to hi - 1; each round halves that range, and an empty range
    // means the block is not listed.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (bad[mid] == block)
            return true;
        if (bad[mid] < block)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

uint16_t BadBlockMgr::ActiveSockets() const { return ActiveDUTMaskGet(); }

bool BadBlockMgr::IsActive(uint32_t s) const { return s < MAX_SOCKET_NUM && (ActiveSockets() & (1u << s)) != 0; }

bool BadBlockMgr::IsRefused(uint32_t s) const { return s < MAX_SOCKET_NUM && (m_refused_mask & (1u << s)) != 0; }

// The socket is marked before the host is asked, so IsRefused holds whatever the host answers. The
// result is the host's answer turned round: true means that the operation should stop. A null text
// skips the log line but not the report.
bool BadBlockMgr::RefuseSocket(uint32_t s, const char* text, uint32_t info, uint64_t address, uint32_t op)
{
    if (s >= MAX_SOCKET_NUM)
        return false;
    m_refused_mask = static_cast<uint8_t>(m_refused_mask | (1u << s));
    if (text)
        m_api_p->EvtLogPost(text);
    return !m_api_p->SocketFailReport(op, 1u << s, address, info);
}

bool BadBlockMgr::RefuseSocketFor(uint32_t s, const char* reason)
{
    char text[160];
    // The text carries the host's socket number, which HostSocketOf derives from the internal
    // index s.
    snprintf(text, sizeof(text), "%s on Skt%u", reason, HostSocketOf(s));
    return RefuseSocket(s, text);
}

// The file part of a path, as the host's error texts name a source file.
static const char* FileName(const char* path)
{
    const char* name = path ? path : "";
    for (const char* c = name; *c; c++)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

// A setting that is absent gives dflt silently, and dflt is not checked against the range. A value
// outside lo to hi, both included, is reported and then also replaced by dflt.
uint32_t BadBlockMgr::SettingGet(const char* name, uint32_t dflt, uint32_t lo, uint32_t hi, const char* bad_text,
                                 uint16_t line, const char* file)
{
    uint32_t v = 0;
    if (!m_api_p->SFValueGet(name, &v))
        return dflt;
    if (v >= lo && v <= hi)
        return v;
    // Declared outside the block below because bad_text may point into it until Fail has used it.
    char text[160];
    if (bad_text == 0) {
        snprintf(text, sizeof(text), "Invalid setting for \"%s\"", name);
        bad_text = text;
    }
    Fail(EXC_SETUP, line, FileName(file), bad_text);
    return dflt;
}

uint32_t BadBlockMgr::SettingRequire(const char* name, uint32_t lo, uint32_t hi, const char* bad_text,
                                     const char* missing_text, uint16_t line, const char* file)
{
    uint32_t v = 0;
    // The first read only tells a missing setting from a wrong one; SettingGet then reads it again
    // and checks the range. Both failures return 0, so 0 alone does not show which one occurred.
    if (m_api_p->SFValueGet(name, &v))
        return SettingGet(name, 0, lo, hi, bad_text, line, file);
    char text[160];
    if (missing_text == 0) {
        snprintf(text, sizeof(text), "Missing parameter: %s", name);
        missing_text = text;
    }
    Fail(EXC_SETUP, line, FileName(file), missing_text);
    return 0;
}

// Covers the blocks from first up to but not including end. The commit is separate so that a
// caller can change several ranges and pass them on once, with the last call.
void BadBlockMgr::SelectBlocks(uint32_t kinds, uint32_t first, uint32_t end, bool on, bool commit)
{
    for (uint32_t b = first; b < end; b++) {
        if (kinds & SELECT_PROGRAM)
            m_api_p->BlockSelectSet(1, b, on);
        if (kinds & SELECT_ERASE)
            m_api_p->BlockSelectSet(0, b, on);
    }
    if (commit)
        m_api_p->BlockSelectCommit();
}

// Acts only when "Bad Block Marker Offset" is 1; with another value or none, m_bb_mark_offset
// keeps its value. A 1 on a page without 2048 main words is refused.
void BadBlockMgr::LargePageMarkOffsetSet(uint32_t offset, uint16_t line, const char* file)
{
    enum { LARGE_PAGE_MAIN_WORDS = 2048 };
    uint32_t v = 0;
    if (m_api_p == 0 || !m_api_p->SFValueGet(kSFBBMarkerOffset, &v) || v != 1)
        return;
    if (m_main_words == LARGE_PAGE_MAIN_WORDS)
        m_bb_mark_offset = offset;
    else
        Fail(EXC_SETUP, line, FileName(file), "Invalid setting for \"BB Marker Offset\"");
}

// ---------------------------------------------------------------------------
// Translation

uint64_t BadBlockMgr::SkipPlace(uint32_t s, uint64_t img_block, uint32_t start) const
{
    // 64 bits: an image block near 2^32 must not wrap back into the list.
    uint64_t dev = img_block;
    // Each round moves dev on by the bad blocks just passed, then looks only at the newly covered
    // range, so no block counts twice. Image block 2 from start 0 with 2 and 3 bad goes to 3, then
    // to 4, where nothing new is bad. Bad blocks below start cause no shift.
    uint64_t lo = start;
    for (;;) {
        uint32_t count = BadCountIn(s, lo, dev + 1);
        if (count == 0)
            break;
        lo = dev + 1;
        dev += count;
    }
    return dev;
}

int64_t BadBlockMgr::SkipPlaceBackward(uint32_t s, uint32_t j, uint32_t top) const
{
    // The mirror image of SkipPlace, counting down from top. With top 9, j 7 and blocks 8 and 6
    // bad, block 8 moves the place to 6, and 6 itself moves it to 5. The values are signed so that
    // running out of blocks shows as a negative number, returned as -1.
    int64_t dev = j;
    int64_t hi = top;
    while (dev >= 0) {
        uint32_t count = BadCountIn(s, static_cast<uint64_t>(dev), static_cast<uint64_t>(hi) + 1);
        if (count == 0)
            break;
        hi = dev - 1;
        dev -= count;
    }
    return dev < 0 ? -1 : dev;
}

// Fills one device block per socket. With check_all a place beyond the device is an error on any
// socket; without it only on active sockets that are not refused. The error ends the loop, so
// entries of later sockets stay unwritten.
void BadBlockMgr::SkipTranslate(uint32_t img_block, uint32_t* dev_block, uint32_t start, bool check_all)
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint64_t dev = SkipPlace(s, img_block, start);
        // Held at the largest 32-bit value, because cutting off the upper bits could turn a place
        // beyond the device into a valid block number.
        dev_block[s] = dev > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(dev);
        if (dev < m_dev_blocks)
            continue;
        // A refused socket takes no further part, whatever the host did
        // with it.
        if (!check_all && (IsRefused(s) || !IsActive(s)))
            continue;
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
}

// Refuses each active socket on which img_block would land at or beyond limit. Places grow with
// the image block, so a test of the last image block covers the earlier ones too.
bool BadBlockMgr::RefuseUnplaceable(uint32_t img_block, uint32_t start, uint32_t limit)
{
    bool stop = false;
    uint16_t active = ActiveSockets();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if ((active & (1u << s)) == 0 || IsRefused(s) || SkipPlace(s, img_block, start) < limit)
            continue;
        if (RefuseSocketFor(s, "Not enough good blocks for the image"))
            stop = true;
    }
    return stop;
}

void BadBlockMgr::BlockNumTranslate_Skip(uint32_t img_block, uint32_t* dev_block, uint32_t start)
{
    SkipTranslate(img_block, dev_block, start, false);
}

// ---------------------------------------------------------------------------
// Copies

void BadBlockMgr::BBMgr_SwapEndian(uint8_t* src, uint32_t count, uint8_t* dst, uint8_t bits)
{
    // Zero or null stands for a default: bits for the device width, count for a whole page, dst
    // for working in place.
    uint32_t width = bits ? bits : m_dev_word_size * 8;
    if (count == 0)
        count = m_page_sz_bytes;
    if (src == 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "wrong parameters 1\n");
        return;
    }
    if (dst == 0)
        dst = src;
    if (width == 8) {
        if (dst != src)
            memmove(dst, src, count);
        return;
    }
    if (width != 16 && width != 32) {
        Fail(EXC_SETUP, __LINE__, kFile, "wrong parameters 2\n");
        return;
    }
    uint32_t unit = width / 8;
    // A partial unit at the end would make the loop read and write past count bytes.
    if (count % unit != 0) {
        Fail(EXC_SETUP, __LINE__, kFile, "wrong parameters A\n");
        return;
    }
    for (uint32_t i = 0; i < count; i += unit) {
        // The unit is read completely before a byte is written, which makes swapping in place
        // work. With 32 bits, 11 22 33 44 becomes 44 33 22 11; with 16 bits, 22 11 44 33.
        uint8_t t[4];
        for (uint32_t k = 0; k < unit; k++)
            t[k] = src[i + k];
        for (uint32_t k = 0; k < unit; k++)
            dst[i + k] = t[unit - 1 - k];
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t words, uint8_t bits)
{
    uint32_t width = bits ? bits : m_dev_word_size * 8;
    if (words == 0)
        words = m_main_words + m_spare_words;
    if (dst == 0 || src == 0 || (width != 8 && width != 16)) {
        Fail(EXC_SETUP, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
        return;
    }
    if (width == 16) {
        memmove(dst, src, 2u * words);
        return;
    }
    // For 8 bits the source still has two bytes per value and the second one is kept: 00 A1 00 B2
    // becomes A1 B2. The source must therefore hold 2 * words bytes at either width.
    for (uint32_t k = 0; k < words; k++)
        dst[k] = src[2 * k + 1];
}

// ---------------------------------------------------------------------------
// Small helpers

uint32_t BadBlockMgr::GetBadBlockTable(uint32_t socket, uint32_t** table)
{
    if (table == 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (socket >= MAX_SOCKET_NUM) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    if (!m_initialized) {
        Fail(EXC_ASSERT, __LINE__, kFile, "not intialized");
        return 0;
    }
    // The one scratch table serves all sockets, so the next call overwrites the result and the
    // caller must not free it. Clearing it first leaves zeros behind the last listed block.
    memset(m_BBTableTmp, 0, sizeof(uint32_t) * m_list_entries);
    BadBlockList bad = BadBlocks(socket);
    for (uint32_t i = 0; i < bad.Count(); i++)
        m_BBTableTmp[i] = bad[i];
    *table = m_BBTableTmp;
    return bad.Count();
}

// Line and file come from the caller, so the error names the place that needed the setting and not
// this helper.
bool BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file)
{
    if (m_api_p->SFValueGet(name, value))
        return true;
    char text[160];
    snprintf(text, sizeof(text), "Missing parameter: %s", name ? name : "");
    m_api_p->ExceptionThrow(EXC_SETUP, line, file, text);
    return false;
}

uint32_t BadBlockMgr::UserDataSizeCheck(uint32_t max_bytes)
{
    // The host gives the size as decimal digits; a size beyond 32 bits is
    // held at the largest value so that it cannot pass as a small one.
    const char* digits = m_api_p->InfoTextGet(INFO_TEXT_IMAGE_SIZE);
    uint64_t size64 = 0;
    if (digits) {
        // Reading stops at the first character that is not a digit, so a missing or empty text
        // counts as size 0. The limit is tested after every digit, which keeps the 64-bit sum from
        // overflowing on a long number.
        for (const char* c = digits; *c >= '0' && *c <= '9'; c++) {
            size64 = size64 * 10 + static_cast<uint32_t>(*c - '0');
            if (size64 > 0xFFFFFFFFu) {
                size64 = 0xFFFFFFFFu;
                break;
            }
        }
    }
    uint32_t size = static_cast<uint32_t>(size64);

    const char* msg = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    // Without a device size only max_bytes limits the image. Otherwise the whole image, its share
    // on the die and the space on the die are checked in that order, and only the first violation
    // is reported.
    if (m_dev_avail_size == 0) {
        if (size > max_bytes) {
            msg = "User data image size exceeds maximum available size";
            a = size;
            b = max_bytes;
        }
    } else if (size > m_dev_avail_size) {
        msg = "Whole user data image size exceeds whole maximum available size on the devic";
        a = size;
        b = m_dev_avail_size;
    } else if (m_die_img_end - m_die_img_start > m_die_avail_end - m_die_avail_start) {
        msg = "User data image size for the Die exceeds maximum available size on the Die";
        a = m_die_img_end - m_die_img_start;
        b = m_die_avail_end - m_die_avail_start;
    } else if (m_die_avail_end - m_die_avail_start > max_bytes) {
        msg = "User data image size exceeds maximum available size on the Die for the requirement of the "
              "BadBlockScheme";
        a = m_die_avail_end - m_die_avail_start;
        b = max_bytes;
    }
    if (msg) {
        char text[200];
        snprintf(text, sizeof(text), "%s (%u bytes provided, %u bytes max)", msg, a, b);
        Fail(EXC_IMAGE_SIZE, __LINE__, kFile, text);
    }
    // The size is returned even after an error was reported, so the return value does not tell
    // whether the check passed.
    return size;
}

// ---------------------------------------------------------------------------
// Defaults of the contract

int BadBlockMgr::ReportBackBadBlock(uint8_t*) { return 0; }
void BadBlockMgr::NewImageDataNotify() {}
uint32_t BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }
// The defaults with output parameters leave them unwritten, so a caller must go by the return
// value before it reads them.
int BadBlockMgr::GetBlocksToMarkBad(int*, uint32_t**, uint8_t*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, uint32_t**) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
// Goes together with GetSpecialBBmark: a scheme with a map has to override both, or the null
// default below would be handed out as its map.
int BadBlockMgr::HasSpecialBBmark() { return 0; }
uint16_t* BadBlockMgr::GetSpecialBBmark() { return 0; }
int BadBlockMgr::GetNumBlocksPreProg() { return 0; }
int BadBlockMgr::GetPreProgBlock(uint32_t, uint32_t*) { return -1; }
int BadBlockMgr::BBMDisturbBlankCheck() { return 0; }
int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, uint16_t*, uint16_t*) { return 0; }
int BadBlockMgr::BB_MarkAnalyzePageResult(int, int, uint16_t*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int, uint16_t**) { return 0; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
int BadBlockMgr::BB_GetBadBlockInfo(uint8_t*) { return 0; }
int BadBlockMgr::GetPIValue(uint32_t*, uint32_t) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
int BadBlockMgr::NeedBBMStyleErase() { return 0; }
int BadBlockMgr::ErrorBitsAllowedPerSector(int) { return -1; }
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return -1; }

// ---------------------------------------------------------------------------
// Placement in the pool

void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E) noexcept
{
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor. Callers have to test the pointer.
    return theLM_Phapi.AlignedBufGet(static_cast<unsigned>(size));
}

// This form runs only when a constructor throws inside the matching new; the plain form below
// serves ordinary delete. Both give the memory back to the pool it came from, not to the global
// heap.
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { theLM_Phapi.AlignedBufFree(p); }

void BadBlockMgr::operator delete(void* p) { theLM_Phapi.AlignedBufFree(p); }

void BadBlockMgr::DeleteObj()
{
    // Only a whole object comes here: every class above prints its trace.
    m_built = true;
    // Destruction and release are two steps because the storage belongs to the pool. The
    // destructor still uses the members, so it comes first, and after the release the object must
    // not be touched.
    this->~BadBlockMgr();
    theLM_Phapi.AlignedBufFree(this);
}
