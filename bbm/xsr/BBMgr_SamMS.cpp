// "Samsung Windows CE style". Per socket (M main words, S spare words, P
// pages per block, X = device blocks - most bad blocks - 1):
//   table block  the highest good block; image block X goes there
//     page 0       the image's first page, spare included
//     pages 1..P-1 the table, addressed in 16-bit units, each LE:
//       unit 0                          bad blocks counted
//       unit 1 + b (b < M - 1)          entry of block b
//       unit 1 + b + ((b+1)/M) * S      entry of block b >= M - 1
//     an entry is FFFF for a good block, else its replacement; the units
//     M + k(M+S) .. are the spare of table page k: when its main area is
//     full, the image's first-page spare with the make_ecc_512 code of the
//     page's first 512 bytes at spare bytes 8..10; otherwise FF.
// Replacements are taken downwards from just below the table block, bad
// candidates stepped over. Every other device page p of image block b
// carries image page b * P + p + 1. The bad-block mark is spare word 2.
#include <stdio.h>
#include <string.h>

#include "EccGen.h"
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "dbgcon.h"

// Built with the bad-block mark at spare word 2.
class BBMgr_SamMS : public SchemeClass<BBMgr_SamMS, BadBlockMgr, 2> {
public:
    static constexpr const char* kDtorText = "BBMgr_SamMS: dtor\n";
    BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SamMS() override;

    // The image's first page and the table buffers; the refusals of a
    // geometry the table cannot describe; the table's image block selected.
    void Initialize() override;
    // Image block X goes to the socket's table block; any other block to the
    // replacement its table entry names, or stays in place.
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    uint32_t NumBlocksProgGet() override { return SkipBlocksProg(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Block X: the image's first page, then the socket's table pages; any
    // other page: the image page that follows it.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    // The framework's checks, then every socket's table block and table.
    bool BadBlocksReadNotify() override;

    // Where block b's entry lies in a table buffer.
    uint8_t* GetPointerToBlockInBBFI(uint8_t* table, uint32_t b) const;

private:
    struct SocketTable {
        uint32_t table_blk;
        uint32_t bad_cnt;
        uint32_t repl_blk;
        uint8_t* BBFI_p;
    };

    // Block X: the table's image block on every socket.
    uint32_t TableImageBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    uint32_t UnitOf(uint32_t b) const;
    bool RefuseCount(uint32_t s);
    void BuildTable(uint32_t s, bool& stop);
    // The spare of a full table page: the image's first-page spare with the
    // code of the page's first 512 bytes at spare bytes 8..10.
    void PutTableSpare(uint8_t* page);
    uint8_t* Alloc(uint32_t bytes, const char* text);
    // Reads image bytes into `buf`; bytes the host did not deliver are FF.
    void ReadImage(uint64_t offset, uint8_t* buf, uint32_t bytes);

    SocketTable m_skt[4];
    uint8_t* m_first_page_p;
    uint8_t* m_next_page_p;
    uint8_t* m_spare_copy_p;
    uint32_t m_BBFI_bytes;
    uint32_t m_spare_bytes;
};

static const char* const kFile = "BBMgr_SamMS.cpp";

enum { ECC_AT = 8 };

BBMgr_SamMS::BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_first_page_p(0),
      m_next_page_p(0),
      m_spare_copy_p(0),
      m_BBFI_bytes(0),
      m_spare_bytes(0)
{
    for (int s = 0; s < 4; s++) {
        m_skt[s].table_blk = 0;
        m_skt[s].bad_cnt = 0;
        m_skt[s].repl_blk = 0;
        m_skt[s].BBFI_p = 0;
    }
    m_spare_bytes = m_spare_words * m_dev_word_size;
}

BBMgr_SamMS::~BBMgr_SamMS()
{
    for (int s = 0; s < 4; s++) {
        if (m_skt[s].BBFI_p)
            m_api_p->MemFree(m_skt[s].BBFI_p);
        m_skt[s].BBFI_p = 0;
    }
    uint8_t** bufs[3] = {&m_first_page_p, &m_next_page_p, &m_spare_copy_p};
    for (int i = 0; i < 3; i++) {
        if (*bufs[i])
            m_api_p->MemFree(*bufs[i]);
        *bufs[i] = 0;
    }
}

uint8_t* BBMgr_SamMS::Alloc(uint32_t bytes, const char* text)
{
    uint8_t* p = bytes ? static_cast<uint8_t*>(m_api_p->MemAlloc(bytes)) : 0;
    if (p == 0)
        Fail(EXC_SETUP, __LINE__, kFile, text);
    return p;
}

void BBMgr_SamMS::ReadImage(uint64_t offset, uint8_t* buf, uint32_t bytes)
{
    void* dst = buf;
    uint32_t got = m_api_p->ImageRead(offset, &dst, bytes);
    if (got > bytes)
        got = bytes;
    // The host copies into the buffer named; should it name another, its
    // bytes are taken from there.
    if (dst != 0 && dst != buf)
        memmove(buf, dst, got);
    memset(buf + got, 0xFF, bytes - got);
}

void BBMgr_SamMS::Initialize()
{
    // The table's units line up with device pages only on 16-bit words, and
    // it must have an entry for every block; block X must exist.
    const char* refuse = 0;
    uint64_t table_entries = static_cast<uint64_t>(m_pages_per_blk ? m_pages_per_blk - 1 : 0) * m_main_words;
    if (m_dev_word_size != 2)
        refuse = "Samsung Windows CE style needs a 16-bit bus";
    else if (m_pages_per_blk < 2 || m_main_words < 2)
        refuse = "Samsung Windows CE style needs two pages a block";
    else if (m_dev_blocks < 2 || m_blk_bad_max >= m_dev_blocks - 1)
        refuse = "BB: max allowed leaves no table block";
    else if (m_dev_blocks > table_entries - 1)
        refuse = "Device has more blocks than the remap table holds";
    else if (m_img_blocks < TableImageBlock() + 1)
        refuse = "Image blks fewer than the table block needs";
    if (refuse) {
        Fail(EXC_SETUP, __LINE__, kFile, refuse);
        return;
    }
    if (m_first_page_p == 0)
        m_first_page_p = Alloc(m_page_sz_bytes, "Allocation of first page Failed.");
    if (m_next_page_p == 0)
        m_next_page_p = Alloc(m_page_sz_bytes, "Allocation of next page Failed.");
    if (m_spare_copy_p == 0)
        m_spare_copy_p = Alloc(m_spare_bytes, "Allocation of spare copy Failed.");
    ReadImage(0, m_first_page_p, m_page_sz_bytes);
    memcpy(m_spare_copy_p, m_first_page_p + m_main_words * m_dev_word_size, m_spare_bytes);
    m_BBFI_bytes = (m_pages_per_blk - 1) * m_page_sz_bytes;
    for (int s = 0; s < 4; s++) {
        if (m_skt[s].BBFI_p == 0)
            m_skt[s].BBFI_p = Alloc(m_BBFI_bytes, "Allocation of BBFI table Failed.");
        memset(m_skt[s].BBFI_p, 0xFF, m_BBFI_bytes);
    }
    BadBlockMgr::Initialize();
    // The table block is written whatever the user selected.
    SelectBlocks(SELECT_PROGRAM | SELECT_ERASE, TableImageBlock(), TableImageBlock() + 1, true);
}

uint32_t BBMgr_SamMS::UnitOf(uint32_t b) const
{
    if (b < m_main_words - 1)
        return 1 + b;
    return 1 + b + ((b + 1) / m_main_words) * m_spare_words;
}

uint8_t* BBMgr_SamMS::GetPointerToBlockInBBFI(uint8_t* table, uint32_t b) const { return table + 2 * UnitOf(b); }

bool BBMgr_SamMS::RefuseCount(uint32_t s)
{
    char text[64];
    snprintf(text, sizeof(text), "Number of bad blocks exceeds maximum on dut%d",
             static_cast<int>(SocketNumChange(s + 1)));
    return RefuseSocket(s, text);
}

void BBMgr_SamMS::BuildTable(uint32_t s, bool& stop)
{
    SocketTable& t = m_skt[s];
    t.table_blk = 0;
    t.bad_cnt = 0;
    t.repl_blk = 0;
    memset(t.BBFI_p, 0xFF, m_BBFI_bytes);

    const uint32_t low = m_dev_blocks - m_blk_bad_max - 2;
    t.table_blk = m_dev_blocks - 1;
    while (t.table_blk > low && IsListed(s, t.table_blk)) {
        t.bad_cnt++;
        t.table_blk--;
    }
    if (t.bad_cnt >= m_blk_bad_max) {
        if (RefuseCount(s))
            stop = true;
        return;
    }
    uint16_t repl = static_cast<uint16_t>(t.table_blk - 1);
    const uint32_t unit_words = m_main_words + m_spare_words;
    for (uint32_t b = 0; b < m_dev_blocks; b++) {
        uint16_t entry = 0xFFFF;
        if (IsListed(s, b)) {
            t.bad_cnt++;
            while (IsListed(s, repl) && t.bad_cnt <= m_blk_bad_max) {
                t.bad_cnt++;
                repl--;
            }
            entry = repl;
            repl--;
        }
        uint32_t unit = UnitOf(b);
        putLe16(t.BBFI_p, 2 * unit, entry);
        // The main area of table page k is full: its spare follows.
        if (unit % unit_words == m_main_words - 1)
            PutTableSpare(t.BBFI_p + (unit / unit_words) * m_page_sz_bytes);
    }
    t.repl_blk = repl;
    if (t.bad_cnt >= m_blk_bad_max && RefuseCount(s))
        stop = true;
    putLe16(t.BBFI_p, 0, static_cast<uint16_t>(t.bad_cnt));
    // The count lands in table page 0 after its code was taken; the code
    // must cover the page as it is written, so page 0's is taken again.
    if (m_dev_blocks >= m_main_words - 1)
        PutTableSpare(t.BBFI_p);
}

void BBMgr_SamMS::PutTableSpare(uint8_t* page)
{
    uint8_t* spare = page + m_main_words * m_dev_word_size;
    memcpy(spare, m_spare_copy_p, m_spare_bytes);
    make_ecc_512(page);
    if (m_spare_bytes >= ECC_AT + 3)
        memcpy(spare + ECC_AT, ecc_gen, 3);
}

bool BBMgr_SamMS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < 4; s++)
        BuildTable(s, stop);
    return stop;
}

void BBMgr_SamMS::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    for (int s = 0; s < 4; s++) {
        if (img_block == TableImageBlock()) {
            dev_block[s] = m_skt[s].table_blk;
            continue;
        }
        uint16_t entry =
            img_block < m_dev_blocks ? getLe16(GetPointerToBlockInBBFI(m_skt[s].BBFI_p, img_block), 0) : 0xFFFF;
        dev_block[s] = entry == 0xFFFF ? img_block : entry;
    }
}

void BBMgr_SamMS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block == TableImageBlock()) {
        mode = DATA_MODE_PER_SOCKET;
        if (page >= m_pages_per_blk) {
            Fail(EXC_RANGE, __LINE__, kFile, 0);
            return;
        }
        for (int s = 0; s < 4; s++) {
            if (page == 0) {
                data[s] = m_first_page_p;
                continue;
            }
            uint64_t at = static_cast<uint64_t>(page - 1) * m_page_sz_bytes;
            if (at + m_page_sz_bytes > m_BBFI_bytes) {
                Fail(EXC_SETUP, __LINE__, kFile, "Bad pBFFI");
                return;
            }
            data[s] = m_skt[s].BBFI_p + at;
        }
        return;
    }
    mode = DATA_MODE_COMMON;
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, win);
        return;
    }
    if (block + 1 < win.blk_start + win.blk_count) {
        BadBlockMgr::PageDataGet(block + 1, 0, mode, data, win);
        return;
    }
    // The page after the window's last block is not in the window.
    ReadImage(static_cast<uint64_t>(block + 1) * m_pages_per_blk * m_page_sz_bytes, m_next_page_p, m_page_sz_bytes);
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < 4; s++)
        data[s] = m_next_page_p;
}

BB_SCHEME(BBMgr_SamMS, BBMgr_SamMS, 0x10, "Samsung Windows CE style");
