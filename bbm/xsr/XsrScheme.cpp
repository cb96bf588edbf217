#include "XsrScheme.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "EccGen.h"
#include "TablePage.h"
#include "dbgcon.h"

static const char* const kFile = "XsrScheme.cpp";
static const char* const kUnlockedStart = "Unlocked area: Start block";

enum { SPARE_PIECE_BYTES = 16, LARGE_MAIN_BYTES = 2048, LARGE_SPARE_BYTES = 64 };

const XsrComposedPage kXsrUlockPage = {{XsrOf(0, 0), XsrOf(0, 0), kXsrErased, kXsrErased},
                                       {XsrOf(0, 0), XsrOf(0, 0), kXsrErased, kXsrErased}};
const XsrComposedPage kXsrLockAndPartPage = {{XsrOf(2, 0), XsrOf(2, 0), XsrOf(1, 0), XsrOf(1, 0)},
                                             {XsrOf(2, 0), XsrOf(2, 0), XsrOf(1, 0), XsrOf(1, 0)}};
const XsrComposedPage kXsrUnlockedMapPage = {{XsrOf(3, 0), XsrOf(3, 0), XsrHeaderOf(3), XsrHeaderOf(3)},
                                             {XsrOf(3, 0), XsrOf(3, 0), XsrOf(3, 0), XsrOf(3, 0)}};
const XsrComposedPage kXsrLockedMapPage = {{XsrOf(4, 0), XsrOf(4, 0), XsrHeaderOf(4), XsrHeaderOf(4)},
                                           {XsrOf(4, 0), XsrOf(4, 0), XsrOf(4, 0), XsrOf(4, 0)}};

XsrScheme::XsrScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

XsrScheme::~XsrScheme() { ReleaseCommonPages(); }

// ---------------------------------------------------------------------------
// Set-up

XSR_LAYOUT_E XsrScheme::PoolLayout(bool large_2048)
{
    // The large layouts cut the main area into four 512-byte sectors and the
    // spare into four 16-byte pieces; a page without them has no placement.
    bool large_fits = m_mainarea_sz_bytes >= LARGE_MAIN_BYTES && m_spare_sz_bytes >= LARGE_SPARE_BYTES;
    switch (m_main_words) {
    case 256: Fail(EXC_INTERNAL, __LINE__, kFile, "Under development."); break;
    case 512:
        if (m_data_width == 8)
            return XSR_SMALL_X8;
        if (m_data_width == 16)
            return XSR_SMALL_X16;
        break;
    case 1024:
        if (large_fits)
            return XSR_LARGE_1024;
        break;
    case 2048:
        if (!large_2048)
            Fail(EXC_INTERNAL, __LINE__, kFile, "Under development.");
        if (large_fits)
            return XSR_LARGE_2048;
        break;
    default: break;
    }
    dbgprintf("m_page_size = %d\n", static_cast<int>(m_main_words));
    Fail(EXC_INTERNAL, __LINE__, kFile, "Not defined spare area.");
    return XSR_LARGE_1024;
}

void XsrScheme::ReadPoolSize()
{
    SFValueGetPrivate(kUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
    uint32_t count = 0;
    SFValueGetPrivate(m_spec_func_RBA_size, &count, __LINE__, kFile);
    // Below the pool's own blocks the most bad blocks would wrap to a huge
    // number and every list would be sized by it.
    if (count < PoolBlocks()) {
        char text[96];
        snprintf(text, sizeof(text), "RBA area: Number of blocks is below the %u pool-control blocks",
                 static_cast<unsigned>(PoolBlocks()));
        Fail(EXC_SETUP, __LINE__, kFile, text);
        return;
    }
    m_blk_bad_max = count - PoolBlocks();
}

void XsrScheme::ReadAreaSettings()
{
    char text[96];
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
    snprintf(text, sizeof(text), "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
             static_cast<int>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(text);
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, kFile);
    snprintf(text, sizeof(text), "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    m_api_p->EvtLogPost(text);
}

void XsrScheme::PostUnlockedStart()
{
    char text[64];
    snprintf(text, sizeof(text), "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogPost(text);
}

void XsrScheme::CheckAreas()
{
    // Sums in 64 bits: settings near 2^32 must not wrap into the device.
    uint64_t rba_end = static_cast<uint64_t>(m_usRBAStartNo) + m_usRBABlkAmount;
    const char* text = 0;
    if (m_img_blocks > m_dev_blocks)
        text = "Image blks exceed device blks";
    else if (m_usUBAStartNo >= m_dev_blocks)
        text = "UBA area exceeds device size.";
    else if (rba_end > m_dev_blocks)
        text = "RBA area exceeds device size.";
    else if (rba_end != m_dev_blocks)
        text = "RBA area is not at the end of the device";
    else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end)
        text = "UBA start block is in RBA area.";
    else if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        text = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        text = "Start of second partition overlaps with RBA area";
    else if (m_img_blocks < static_cast<uint64_t>(m_usUBAStartNo) + m_usRBABlkAmount)
        // The data blocks are what the image holds beyond the UBA start and
        // the RBA; fewer blocks would wrap that count.
        text = "Image blks fewer than UBA start plus RBA blks";
    if (text) {
        Fail(EXC_SETUP, __LINE__, kFile, text);
        return;
    }
    // The checks leave the UBA below the RBA.
    m_uba_img_blocks = m_img_blocks - m_usRBABlkAmount - m_usUBAStartNo;
}

void XsrScheme::SelectPoolBlocks()
{
    SelectBlocks(SELECT_PROGRAM | SELECT_ERASE, m_uba_img_blocks, m_uba_img_blocks + PoolBlocks(), true);
}

void XsrScheme::TakeCommonPages(uint32_t assembly_pages)
{
    m_page_buf_bytes = m_dev_word_size * (m_main_words + m_spare_words);
    if (assembly_pages)
        m_assembly.Take(m_api_p, SocketPages::FROM_HEAP, m_page_buf_bytes, 0xFF);
    if (m_blank_p == 0) {
        m_blank_p = new (std::nothrow) uint8_t[m_page_buf_bytes];
        if (m_blank_p == 0) {
            Fail(EXC_SETUP, __LINE__, kFile, "Not enough memory for the scheme's pages");
            return;
        }
    }
    memset(m_blank_p, 0xFF, m_page_buf_bytes);
}

void XsrScheme::ReleaseCommonPages()
{
    m_assembly.Release(m_api_p);
    delete[] m_blank_p;
    m_blank_p = 0;
}

// ---------------------------------------------------------------------------
// Translation and page counts

void XsrScheme::BlockNumTranslate(uint32_t img_block, uint32_t* dev_block)
{
    if (img_block >= NumBlocksProgGet()) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (img_block >= m_uba_img_blocks) {
        uint32_t k = img_block - m_uba_img_blocks;
        for (int s = 0; s < MAX_SOCKET_NUM; s++)
            dev_block[s] = m_pool[s][k];
        return;
    }
    uint64_t d = static_cast<uint64_t>(img_block) + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= d)
        d += m_usRBABlkAmount;
    if (d >= m_dev_blocks) {
        Fail(EXC_SETUP, __LINE__, kFile, "effective block number exceeds device size");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; s++) {
        dev_block[s] = static_cast<uint32_t>(d);
        for (uint32_t i = 0; i < m_BBListed[s]; i++) {
            if (m_BBList[s][i].block == d) {
                dev_block[s] = m_BBList[s][i].repl_block;
                break;
            }
        }
    }
}

uint32_t XsrScheme::NumWordsProgPerPageGet(uint32_t block, uint32_t)
{
    if (m_spare_enabled || block >= m_uba_img_blocks)
        return m_main_words + m_spare_words;
    return m_main_words;
}

uint32_t XsrScheme::NumWordsReadPerPageGet(uint32_t, uint32_t)
{
    return m_spare_enabled == 1 ? m_main_words + m_spare_words : m_main_words;
}

bool XsrScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return PCBBufferGenerate();
}

// ---------------------------------------------------------------------------
// The pool

bool XsrScheme::RefusePoolOverflow(uint32_t s)
{
    char text[96];
    snprintf(text, sizeof(text), "Reserved block array too small, need:%d blocks on DUT%d \n",
             static_cast<int>(m_BBListed[s]), static_cast<int>(s + 1));
    return RefuseSocket(s, text);
}

void XsrScheme::AssignPool(uint32_t s, const uint8_t* top, uint32_t top_n, const uint8_t* bottom, uint32_t bottom_n)
{
    // Both fronts stay inside the RBA and never pass each other: `down` is
    // the highest block the top front may still take, `up` the lowest one
    // the bottom front may take. A search that finds no good block between
    // them means the fronts have met.
    uint64_t down = m_dev_blocks;   // one past; as a signed span below
    uint64_t up = m_usRBAStartNo;
    bool met = false;
    for (uint32_t i = 0; i < top_n && !met; i++) {
        uint64_t b = down;
        while (b > up && IsListed(s, static_cast<uint32_t>(b - 1)))
            b--;
        if (b <= up)
            met = true;
        else
            m_pool[s][top[i]] = static_cast<uint32_t>(b - 1);
        down = b - 1;
    }
    // `down` is now the lowest block the top front took.
    for (uint32_t i = 0; i < bottom_n && !met; i++) {
        uint64_t b = up;
        while (b < down && IsListed(s, static_cast<uint32_t>(b)))
            b++;
        if (b >= down)
            met = true;
        else
            m_pool[s][bottom[i]] = static_cast<uint32_t>(b);
        up = b + 1;
    }
    for (uint32_t i = 0; i < m_BBListed[s] && !met; i++) {
        BadBlkTable& e = m_BBList[s][i];
        if (e.block >= m_usRBAStartNo) {
            e.repl_block = e.block;
        } else if (e.block < m_UnlockedAreaStartBlk) {
            uint64_t b = down;
            while (b > up && IsListed(s, static_cast<uint32_t>(b - 1)))
                b--;
            if (b <= up)
                met = true;
            else
                e.repl_block = static_cast<uint32_t>(b - 1);
            down = b - 1;
        } else {
            uint64_t b = up;
            while (b < down && IsListed(s, static_cast<uint32_t>(b)))
                b++;
            if (b >= down)
                met = true;
            else
                e.repl_block = static_cast<uint32_t>(b);
            up = b + 1;
        }
    }
    if (met)
        Fail(EXC_INTERNAL, __LINE__, kFile, "RBA table overflow");
}

// ---------------------------------------------------------------------------
// Page pieces

// Header page: signature, 1, the partner block, eight zero bytes; slot 0
// is the partner.
static const TableField kHeaderFields[] = {
    TableConst(8, 2, 1, TABLE_LE),
    TableSlot(10, 2, 0, TABLE_LE),
    TableConst(12, 4, 0),
    TableConst(16, 4, 0),
};

void XsrScheme::PutHeader(uint8_t* page, const char* signature, uint32_t partner) const
{
    const TableField fields[] = {TableText(0, signature, 8), kHeaderFields[0], kHeaderFields[1], kHeaderFields[2],
                                 kHeaderFields[3]};
    TableValues v;
    v.slot[0] = partner & 0xFFFF;
    TablePage::Write(page, m_mainarea_sz_bytes, TABLE_LAYOUT(0xFF, fields), v);
}

// Map sector: FE FC 01 00, then per entry the bad block and its
// replacement - RBA start, both u16 LE (one u32 LE list value each).
static const TableField kMapFields[] = {
    TableConst(0, 4, 0x0001FCFEu, TABLE_LE),
    TableList(4, 4, TABLE_LE),
};
static const TableLayout kMapLayout = TABLE_LAYOUT(0xFF, kMapFields);

void XsrScheme::PutMap(uint8_t* page, uint32_t s, bool unlocked, uint32_t sectors) const
{
    uint32_t entries[MAP_SECTOR_ENTRIES];
    uint32_t i = 0;
    for (uint32_t sec = 0; sec < sectors && (sec + 1) * MAP_SECTOR_BYTES <= m_mainarea_sz_bytes; sec++) {
        uint32_t n = 0;
        for (; i < m_BBListed[s] && n < MAP_SECTOR_ENTRIES; i++) {
            const BadBlkTable& e = m_BBList[s][i];
            if (e.block >= m_usRBAStartNo || (e.block >= m_UnlockedAreaStartBlk) != unlocked)
                continue;
            entries[n++] = (e.block & 0xFFFF) | (((e.repl_block - m_usRBAStartNo) & 0xFFFF) << 16);
        }
        TableValues v;
        v.list = entries;
        v.list_count = n;
        TablePage::Write(page + sec * MAP_SECTOR_BYTES, MAP_SECTOR_BYTES, kMapLayout, v);
    }
}

// Small-page spare record; slot 0 the page number, slot 1 the code (e0 e1
// e2 as one big-endian number).
static const TableField kSpareNumbered[] = {
    TableSlot(0, 3, 0, TABLE_LE),
    TableConst(3, 3, 0xFEFFFFu),
    TableSlot(6, 3, 1),
    TableConst(9, 2, 0),
};
static const TableField kSparePlain[] = {
    TableConst(0, 3, 0xFEFFFFu),
    TableSlot(3, 3, 1),
    TableConst(6, 2, 0),
};

void XsrScheme::SetSpareAreaValues(uint8_t* page, uint8_t* spare, uint32_t special_block) const
{
    EccGen3(page, false);
    if (special_block == 1)
        return;
    TableValues v;
    v.slot[1] = (static_cast<uint32_t>(ecc_gen[0]) << 16) | (static_cast<uint32_t>(ecc_gen[1]) << 8) | ecc_gen[2];
    if (special_block == 0 || special_block == 2 || special_block == 3) {
        uint32_t n = m_usRBAStartNo * m_pages_per_blk;
        if (special_block == 2)
            n = (m_dev_blocks - 1) * m_pages_per_blk;
        else if (special_block == 3)
            n += 2;
        v.slot[0] = n & 0xFFFFFF;
        TablePage::Write(spare, m_spare_sz_bytes, TABLE_LAYOUT(0xFF, kSpareNumbered), v);
    } else {
        TablePage::Write(spare, m_spare_sz_bytes, TABLE_LAYOUT(0xFF, kSparePlain), v);
    }
}

// Large-page spare record: FF FF FF FF FF FE FF FF.
static const TableField kSpareLarge[] = {TableConst(5, 1, 0xFE)};

void XsrScheme::SetSpareLarge(uint8_t* spare, uint32_t special_block, uint32_t last_special)
{
    if (special_block > last_special) {
        dbgprintf("special_block = %d\n", static_cast<int>(special_block));
        Fail(EXC_INTERNAL, __LINE__, kFile, "Not a special block.");
        return;
    }
    TablePage::Write(spare, m_spare_sz_bytes, TABLE_LAYOUT(0xFF, kSpareLarge), TableValues());
}

void XsrScheme::SwapForHost(uint8_t* page)
{
    if (m_dev_word_size == 2 && !m_api_p->HostFlagGet(HOST_FLAG_WORD_ORDER))
        SwapBytePairs(page, m_page_buf_bytes & ~1u);
}

// ---------------------------------------------------------------------------
// Placement

void XsrScheme::CheckPoolPage(uint32_t block, uint32_t page)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk || block < m_uba_img_blocks)
        Fail(EXC_RANGE, __LINE__, kFile, 0);
}

void XsrScheme::CopyPiece(uint8_t* dst, uint32_t at, const uint8_t* src, uint32_t from, uint32_t n) const
{
    // Both pages are m_page_buf_bytes long; a piece past either end is cut.
    if (at >= m_page_buf_bytes || from >= m_page_buf_bytes)
        return;
    if (n > m_page_buf_bytes - at)
        n = m_page_buf_bytes - at;
    if (n > m_page_buf_bytes - from)
        n = m_page_buf_bytes - from;
    memcpy(dst + at, src + from, n);
}

void XsrScheme::Compose(uint32_t s, const XsrComposedPage& c, bool ecc, const uint8_t* own, uint8_t* dst)
{
    if (own)
        memcpy(dst, own, m_page_buf_bytes);
    else
        memset(dst, 0xFF, m_page_buf_bytes);
    const uint32_t spare_at = m_mainarea_sz_bytes;
    for (uint32_t i = 0; i < 4; i++) {
        const XsrPiece& p = c.sector[i];
        uint32_t at = i * MAP_SECTOR_BYTES;
        if (p.kind == XSR_PIECE_OF) {
            CopyPiece(dst, at, PageImage(s, p.image), p.index * MAP_SECTOR_BYTES, MAP_SECTOR_BYTES);
        } else if (p.kind == XSR_PIECE_HEADER) {
            CopyPiece(dst, at, m_blank_p, 0, MAP_SECTOR_BYTES);
            CopyPiece(dst, at, PageImage(s, p.image), 0, 4);
        } else if (p.kind == XSR_PIECE_ERASED) {
            CopyPiece(dst, at, m_blank_p, 0, MAP_SECTOR_BYTES);
        }
    }
    for (uint32_t i = 0; i < 4; i++) {
        const XsrPiece& p = c.spare[i];
        uint32_t at = spare_at + i * SPARE_PIECE_BYTES;
        if (p.kind == XSR_PIECE_OF)
            CopyPiece(dst, at, PageImage(s, p.image), spare_at + p.index * SPARE_PIECE_BYTES, SPARE_PIECE_BYTES);
        else if (p.kind == XSR_PIECE_ERASED)
            CopyPiece(dst, at, m_blank_p, 0, SPARE_PIECE_BYTES);
        // Each spare piece carries the code of its own sector, taken from
        // the sector as it now stands in the page.
        if (ecc && c.sector[i].kind != XSR_PIECE_ERASED && at + 11 <= m_page_buf_bytes &&
            (i + 1) * MAP_SECTOR_BYTES <= spare_at) {
            EccGen3(dst + i * MAP_SECTOR_BYTES, true);
            dst[at + 8] = ecc_gen[0];
            dst[at + 9] = ecc_gen[1];
            dst[at + 10] = ecc_gen[2];
        }
    }
}

void XsrScheme::PlacePoolPage(const XsrPlacement& placement, bool ecc, uint32_t block, uint32_t k, uint32_t page,
                              DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    const XsrPageRule* rule = 0;
    for (uint32_t i = 0; i < placement.count; i++) {
        const XsrPageRule& r = placement.rules[i];
        if (r.block == k && page >= r.first && (r.last == XSR_TO_END || page <= r.last)) {
            rule = &r;
            break;
        }
    }
    uint32_t source = rule ? rule->source : static_cast<uint32_t>(XSR_BLANK);
    if (source == XSR_BLANK_COMMON) {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < MAX_SOCKET_NUM; s++)
            data[s] = m_blank_p;
        return;
    }
    if (source == XSR_OWN) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    const uint8_t* own = 0;
    if (source == XSR_COMPOSED) {
        bool wants_own = false;
        for (int i = 0; i < 4; i++)
            wants_own = wants_own || rule->composed->sector[i].kind == XSR_PIECE_OWN ||
                        rule->composed->spare[i].kind == XSR_PIECE_OWN;
        if (wants_own) {
            uint8_t* img[MAX_SOCKET_NUM] = {0, 0, 0, 0};
            DATA_MODE_E m = DATA_MODE_COMMON;
            BadBlockMgr::PageDataGet(block, page, m, img, win);
            own = img[0];
        }
    }
    mode = DATA_MODE_PER_SOCKET;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        switch (source) {
        case XSR_IMAGE: data[s] = PageImage(s, rule->image); break;
        case XSR_DOUBLED: {
            uint8_t* dst = m_assembly.Page(s);
            memcpy(dst, PageImage(s, rule->image), m_page_buf_bytes);
            CopyPiece(dst, MAP_SECTOR_BYTES, dst, 0, MAP_SECTOR_BYTES);
            data[s] = dst;
            break;
        }
        case XSR_COMPOSED:
            Compose(s, *rule->composed, ecc, own, m_assembly.Page(s));
            data[s] = m_assembly.Page(s);
            break;
        default: data[s] = m_blank_p; break;
        }
    }
}
