// "Motorola NAND", per socket (D device blocks, I image blocks, R = most bad
// blocks, T = I - R):
//   image blocks 0 .. T - 6   the same device block, or its replacement: the
//                             n-th bad one takes the n-th good block counted
//                             up from D - R - 5
//   image block T - 5         NFI block "fN0i" (the BBT's content), on the
//                             highest good block of the device
//   image blocks T - 4, T - 3 BBT copies "bB0t", "t1Bb": the 2nd and 3rd good
//                             blocks counted down from D - 1
//   image blocks T - 2, T - 1 BBM copies "bB0m", "m1Bb": the 4th and 5th
// Device blocks D - R .. D - 1 are erased and never programmed from the
// image; image blocks from T on are not programmed.
//
// BBT (ceil(D / (4 MB)) pages): two bits per device block, 11 good, 00 bad
// (every listed block); 8-bit bus: byte b holds blocks 4b .. 4b + 3, block
// 4b + i in bits 2i, 2i + 1; 16-bit bus: bus word w holds blocks 8w .. 8w + 7.
// BBM (floor(2D / MB) pages, one more when that is below 1024 and a page has
// more than 512 main words): one 16-bit entry per device block at byte
// 2b mod MB of page 2b / MB, 0xFFFF or the replacement's place in the pool
// (replacement - (D - R - 5)); low byte first on an 8-bit bus, one bus word
// on a 16-bit bus.
// Spare of every table page: 0xFF but the 3-byte code of each 512-byte
// sector from spare byte 40 (8-bit: a0 a1 a2 per sector; 16-bit: sectors in
// pairs a1 a0 b0 a2 b2 b1), and on page 0 spare byte 1 = 0x00 and the last
// four bytes of the page = the block's marker. Table pages past a table's
// length are erased pages.
#include <stdio.h>
#include <string.h>

#include "BBmarkMap.h"
#include "Hamming.h"
#include "LM_Phapi.h"
#include "OnFlashFields.h"
#include "SchemeClass.h"
#include "SocketPages.h"
#include "dbgcon.h"
#include "remap/ReservePool.h"

class BBMgr_Motorola_NAND : public SchemeClass<BBMgr_Motorola_NAND, BadBlockMgr> {
public:
    static constexpr const char* kDtorText = "BBMgr_Motorola_NAND: dtor\n";
    BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Motorola_NAND() override;

    void Initialize() override;
    void BlockNumTranslate(uint32_t img_block, uint32_t* dev_block) override;
    // The user area and the five table blocks: T.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    uint16_t* GetSpecialBBmark() override { return m_spec_bbmark.Codes(); }

    // Both tables of every socket and their replacements.
    virtual void MapTableGenerate();
    // The replacement of entry j of socket s's list.
    virtual uint32_t FindReplacement(uint32_t block, uint16_t j, uint32_t s);
    virtual void UPDATE_BBT(uint32_t block, uint8_t* bbt);
    virtual uint32_t UPDATE_BBM(uint32_t block, uint8_t* bbm, uint32_t replacement);
    virtual void InsertTableMarker(uint32_t img_block, uint8_t* page);

private:
    BadListView<BadBlockList> List(uint32_t s) const { return BadListView<BadBlockList>(BadBlocks(s)); }
    uint32_t BbmPages() const;
    uint32_t TableStart() const { return m_img_blocks - m_blk_bad_max - 5; }
    uint32_t PoolStart() const { return m_dev_blocks - m_blk_bad_max - 5; }
    void PutSectorCodes(uint8_t* page) const;

    uint8_t* m_blank_page_p;          // one erased page, from the heap
    uint32_t m_bbt_pages;             // ceil(D / (4 MB))
    uint16_t m_marker_len;            // 4
    uint32_t m_user_area_end;         // D - R - 1
    SocketPages m_bbt;                // per socket: the BBT, m_bbt_pages pages
    SocketPages m_bbm;                // per socket: the BBM, BbmPages() pages
    SpecialBBmarkMap m_spec_bbmark;   // 64 codes
    SocketBlockMap m_repl;            // per socket: replacement of each bad-list entry
};

static const char* const kFile = "BBMgr_Motorola_NAND.cpp";

static const char NFI_MARKER[] = "fN0i";
static const char BBT0_MARKER[] = "bB0t";
static const char BBT1_MARKER[] = "t1Bb";
static const char BBM0_MARKER[] = "bB0m";
static const char BBM1_MARKER[] = "m1Bb";

enum { MARK_MAP_ENTRIES = 64, ECC_AT = 40, MAX_DEVICE_BLOCKS = 8192 };

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS)
    : SchemeClass(BB_SCHEME_CTOR_ARGS),
      m_blank_page_p(0),
      m_bbt_pages(0),
      m_marker_len(4),
      m_user_area_end(dev_blocks - blk_bad_max - 1)
{
}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND()
{
    if (m_blank_page_p)
        m_api_p->MemFree(m_blank_page_p);
    m_blank_page_p = 0;
}

uint32_t BBMgr_Motorola_NAND::BbmPages() const
{
    const uint32_t mb = m_main_words * m_dev_word_size;
    uint32_t pages = 2 * m_dev_blocks / mb;
    if (pages < 1024 && m_main_words > 512)
        pages++;
    return pages;
}

void BBMgr_Motorola_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    const uint32_t mb = m_main_words * m_dev_word_size;
    const uint32_t spare = m_spare_words * m_dev_word_size;
    const uint32_t sectors = mb / 512;
    m_bbt_pages = (m_dev_blocks + 4 * mb - 1) / (4 * mb);

    if (m_img_blocks > m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks exceed device blks");
        return;
    }
    if (m_dev_blocks > MAX_DEVICE_BLOCKS) {
        Fail(EXC_SETUP, __LINE__, kFile, "BBM table is larger than one block");
        return;
    }
    // The user area, the five table blocks and the pool must all exist.
    if (static_cast<uint64_t>(m_blk_bad_max) + 5 > m_img_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "Image blks too few for the Motorola table blocks");
        return;
    }
    // Whole sectors, in pairs on a 16-bit bus, their codes clear of the
    // marker at the page's end; both tables within one block.
    const uint32_t code_bytes = 3 * sectors;
    if (sectors == 0 || mb % 512 != 0 || (m_dev_word_size == 2 && sectors % 2 != 0)) {
        Fail(EXC_SETUP, __LINE__, kFile, "Motorola tables need whole 512-byte sectors, in pairs on a 16-bit bus");
        return;
    }
    if (ECC_AT + code_bytes + m_marker_len > spare) {
        Fail(EXC_SETUP, __LINE__, kFile, "Spare area too small for the Motorola table codes");
        return;
    }
    if (static_cast<uint64_t>(BbmPages()) * mb < 2ull * m_dev_blocks || BbmPages() > m_pages_per_blk ||
        m_bbt_pages > m_pages_per_blk) {
        Fail(EXC_SETUP, __LINE__, kFile, "BBM table is larger than one block");
        return;
    }

    if (m_blank_page_p == 0) {
        m_blank_page_p = static_cast<uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (m_blank_page_p == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Unable to allocate Blank Page memory");
            return;
        }
    }
    memset(m_blank_page_p, 0xFF, m_page_sz_bytes);
    m_bbm.Take(m_api_p, SocketPages::FROM_HOST, BbmPages() * m_page_sz_bytes, 0xFF,
               "Unable to allocate BBM table memory");
    m_bbt.Take(m_api_p, SocketPages::FROM_HOST, m_bbt_pages * m_page_sz_bytes, 0xFF,
               "Unable to allocate BBT table memory");
    m_repl.Take(m_api_p, m_blk_bad_max + 1, "Unable to allocate BBM table memory");

    m_spec_bbmark.Create(m_api_p, MARK_MAP_ENTRIES);
    m_spec_bbmark.ApplySettings(m_api_p, m_dev_word_size, m_main_words);
}

uint32_t BBMgr_Motorola_NAND::NumBlocksProgGet()
{
    // Image blocks from T on would land in the pool: they are not programmed.
    uint32_t bound = m_img_blocks - m_blk_bad_max;
    uint32_t usable = m_dev_blocks - m_blk_bad_max;
    return bound < usable ? bound : usable;
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) {
        SelectBlocks(SELECT_PROGRAM, TableStart(), TableStart() + 5, true);
        SelectBlocks(SELECT_ERASE, m_dev_blocks - m_blk_bad_max, m_dev_blocks, true);
        SelectBlocks(SELECT_PROGRAM, m_dev_blocks - m_blk_bad_max, m_dev_blocks, false);
        MapTableGenerate();
    } else {
        m_api_p->BlockSelectCommit();
    }
    return stop;
}

void BBMgr_Motorola_NAND::MapTableGenerate()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* bbt = m_bbt.Page(s);
        uint8_t* bbm = m_bbm.Page(s);
        if (bbt == 0 || bbm == 0)
            continue;
        m_bbt.Fill(s, 0xFF);
        m_bbm.Fill(s, 0xFF);
        auto list = List(s);
        for (uint32_t j = 0; j < list.Count(); j++) {
            uint32_t b = list.Block(j);
            m_repl.Set(s, j, b);
            UPDATE_BBT(b, bbt);
            if (b + 6 <= m_dev_blocks - m_blk_bad_max) {
                uint32_t r = FindReplacement(b, static_cast<uint16_t>(j), s);
                m_repl.Set(s, j, r);
                UPDATE_BBM(b, bbm, r);
            }
        }
    }
}

uint32_t BBMgr_Motorola_NAND::FindReplacement(uint32_t, uint16_t j, uint32_t s)
{
    uint32_t r = PoolStart();
    List(s).NthGoodUp(PoolStart(), j + 1u, m_dev_blocks, &r);
    return r;
}

void BBMgr_Motorola_NAND::UPDATE_BBT(uint32_t block, uint8_t* bbt)
{
    const uint32_t mb = m_main_words * m_dev_word_size;
    uint32_t page = block / (4 * mb);
    if (page >= m_bbt_pages) {
        Fail(EXC_SETUP, __LINE__, kFile, "Bad BBT table");
        return;
    }
    uint8_t* p = bbt + page * m_page_sz_bytes;
    if (m_dev_word_size == 1) {
        uint32_t at = (block / 4) % mb;
        p[at] = static_cast<uint8_t>(p[at] & ~(3u << (2 * (block % 4))));
    } else {
        uint32_t at = 2 * (((block / 4) % mb) / 2);
        uint16_t w = getBusWord(p, at / 2);
        putBusWord(p, at / 2, static_cast<uint16_t>(w & ~(3u << (2 * (block % 8)))));
    }
}

uint32_t BBMgr_Motorola_NAND::UPDATE_BBM(uint32_t block, uint8_t* bbm, uint32_t replacement)
{
    const uint32_t mb = m_main_words * m_dev_word_size;
    const uint32_t value = (replacement - PoolStart()) & 0xFFFF;
    uint8_t* p = bbm + (2 * block / mb) * m_page_sz_bytes;
    uint32_t at = (2 * block) % mb;
    if (m_dev_word_size == 1)
        putLe16(p, at, static_cast<uint16_t>(value));
    else
        putBusWord(p, at / 2, static_cast<uint16_t>(value));
    return value;
}

void BBMgr_Motorola_NAND::InsertTableMarker(uint32_t img_block, uint8_t* page)
{
    const uint32_t t = m_img_blocks - m_blk_bad_max;
    const char* marker = NFI_MARKER;
    if (img_block == t - 1)
        marker = BBM1_MARKER;
    else if (img_block == t - 2)
        marker = BBM0_MARKER;
    else if (img_block == t - 3)
        marker = BBT1_MARKER;
    else if (img_block == t - 4)
        marker = BBT0_MARKER;
    page[m_main_words * m_dev_word_size + 1] = 0x00;
    memcpy(page + m_page_sz_bytes - m_marker_len, marker, m_marker_len);
}

void BBMgr_Motorola_NAND::PutSectorCodes(uint8_t* page) const
{
    const uint32_t mb = m_main_words * m_dev_word_size;
    uint8_t* spare = page + mb;
    const uint32_t sectors = mb / 512;
    memset(spare, 0xFF, m_page_sz_bytes - mb);
    if (m_dev_word_size == 1) {
        for (uint32_t j = 0; j < sectors; j++)
            ECC_Hamming_3BYTE(page + 512 * j, spare + ECC_AT + 3 * j, 1);
        return;
    }
    for (uint32_t k = 0; k < sectors / 2; k++) {
        uint8_t a[3], b[3];
        ECC_Hamming_3BYTE(page + 1024 * k, a, 2);
        ECC_Hamming_3BYTE(page + 1024 * k + 512, b, 2);
        const uint8_t six[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
        memcpy(spare + ECC_AT + 6 * k, six, 6);
    }
}

void BBMgr_Motorola_NAND::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    const uint32_t t = m_img_blocks - m_blk_bad_max;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = img_block;
        if (IsRefused(s))
            continue;
        auto list = List(s);
        if (img_block + 5 < t) {
            int i = list.IndexOf(img_block);
            if (i >= 0)
                dev_block[s] = m_repl.Get(s, static_cast<uint32_t>(i));
        } else if (img_block < t) {
            uint32_t d = img_block;
            if (list.NthGoodDown(m_dev_blocks, img_block - (t - 5) + 1, 0, &d))
                dev_block[s] = d;
        }
    }
}

void BBMgr_Motorola_NAND::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& win)
{
    const uint32_t t = m_img_blocks - m_blk_bad_max;
    if (block < t - 5 || block >= t) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    const bool bbm_block = block >= t - 2;
    const uint32_t pages = bbm_block ? BbmPages() : m_bbt_pages;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        uint8_t* table = bbm_block ? m_bbm.Page(s) : m_bbt.Page(s);
        if (table == 0 || IsRefused(s)) {
            data[s] = 0;
            continue;
        }
        if (page < pages) {
            data[s] = table + page * m_page_sz_bytes;
            PutSectorCodes(data[s]);
        } else {
            data[s] = m_blank_page_p;
        }
        if (page == 0)
            InsertTableMarker(block, data[s]);
    }
    mode = DATA_MODE_PER_SOCKET;
}

BB_SCHEME(BBMgr_Motorola_NAND, BBMgr_Motorola_NAND, 0xAE, "Motorola NAND");
