/*
 * Builds page images for each socket in memory and serves them as the pages of the six
 * pool-control blocks that follow the image's data blocks. Initialize reads the settings and
 * carves the images from the host's work space. PCBBufferGenerate then picks the pool blocks and
 * fills the images, and PageDataGet maps a requested page to an image through a placement table,
 * so it relies on both earlier steps. The image numbers 0 to 6 tie BuildPages, the rules and the
 * composed pages together and must change in step. Derived classes vary the set through Form() and
 * the virtual steps.
 */
#include "Gbbm22Set.h"

#include <stdio.h>
#include <string.h>

#include "TablePage.h"
#include "dbgcon.h"

static const char* const kFile = "Gbbm22Set.cpp";

// Page slot of image i of socket s in the work space: 4 * kWorkGroup[i] + s,
// the groups in the order images 0, 1, 3, 4, 2, 6, 5.
static const uint8_t kWorkGroup[7] = {0, 1, 4, 2, 3, 6, 5};

// Each row gives the pool block as an offset from the first one (2 is UPCB0, 4 is LPCB0), the
// first and last page, the way the page is filled, the image number and the composed page if there
// is one. Pages without a row, such as pages 2 and 3 of block 2 or the whole of blocks 3 and 5,
// come out erased per socket.
static const XsrPageRule kSmallX8Rules[] = {
    {0, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {1, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {2, 0, 1, XSR_IMAGE, 0, 0},
    {2, 4, XSR_TO_END, XSR_IMAGE, 3, 0},
    {4, 0, 1, XSR_IMAGE, 2, 0},
    {4, 2, 3, XSR_IMAGE, 1, 0},
    {4, 4, XSR_TO_END, XSR_IMAGE, 4, 0},
};
static const XsrPlacement kSmallX8 = {kSmallX8Rules, sizeof(kSmallX8Rules) / sizeof(kSmallX8Rules[0])};

static const XsrPageRule kSmallX16Rules[] = {
    {0, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {1, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {2, 0, 0, XSR_DOUBLED, 0, 0},
    {2, 2, 3, XSR_DOUBLED, 3, 0},
    {2, 4, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {4, 0, 0, XSR_DOUBLED, 2, 0},
    {4, 1, 1, XSR_DOUBLED, 1, 0},
    {4, 2, 3, XSR_DOUBLED, 4, 0},
    {4, 4, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
};
static const XsrPlacement kSmallX16 = {kSmallX16Rules, sizeof(kSmallX16Rules) / sizeof(kSmallX16Rules[0])};

// The first four entries are the quarters of the main area, each as image and sector; the last
// four are the spare pieces.
static const XsrComposedPage kUlock0With = {{XsrOf(0, 0), XsrOf(0, 0), XsrOf(6, 0), XsrOf(6, 0)},
                                            {XsrOf(0, 0), XsrOf(0, 0), XsrOf(0, 0), XsrOf(0, 0)}};
static const XsrComposedPage kUlock5With = {{XsrOf(5, 0), XsrOf(5, 0), XsrOf(6, 0), XsrOf(6, 0)},
                                            {XsrOf(0, 0), XsrOf(0, 0), XsrOf(0, 0), XsrOf(0, 0)}};
// Just sectors 0 and 1 of the map are placed, although BuildPages may lay out four. The limit in
// PCBBufferGenerate depends on this.
static const XsrComposedPage kUnlockedMap = {{XsrOf(3, 0), XsrOf(3, 0), XsrOf(3, 1), XsrOf(3, 1)},
                                             {XsrOf(3, 0), XsrOf(3, 0), XsrOf(3, 0), XsrOf(3, 0)}};
static const XsrComposedPage kLockedMap = {{XsrOf(4, 0), XsrOf(4, 0), XsrOf(4, 1), XsrOf(4, 1)},
                                           {XsrOf(4, 0), XsrOf(4, 0), XsrOf(4, 0), XsrOf(4, 0)}};

static const XsrPageRule kLarge1024Rules[] = {
    {0, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},       {1, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {2, 0, 0, XSR_COMPOSED, 0, &kXsrUlockPage},       {2, 1, 1, XSR_COMPOSED, 0, &kUnlockedMap},
    {4, 0, 0, XSR_COMPOSED, 0, &kXsrLockAndPartPage}, {4, 1, 1, XSR_COMPOSED, 0, &kLockedMap},
};
// Block 3 (UPCB1) has rows in this table alone. Images 5 and 6 are built for the other layouts
// too, but of this set's tables only this one places them.
static const XsrPageRule kLarge2048Rules[] = {
    {0, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},       {1, 0, XSR_TO_END, XSR_BLANK_COMMON, 0, 0},
    {2, 0, 0, XSR_COMPOSED, 0, &kUlock0With},         {2, 1, 1, XSR_COMPOSED, 0, &kUnlockedMap},
    {3, 0, 0, XSR_COMPOSED, 0, &kUlock5With},         {3, 1, 1, XSR_COMPOSED, 0, &kUnlockedMap},
    {4, 0, 0, XSR_COMPOSED, 0, &kXsrLockAndPartPage}, {4, 1, 1, XSR_COMPOSED, 0, &kLockedMap},
};

// In field order: seven images, "LOCKPCHD" naming LPCB1, maps of more than one sector where the
// page allows, and sector codes added when a composed page is placed.
static const Gbbm22Form kSetForm = {
    7,
    false,
    false,
    true,
    {kLarge1024Rules, sizeof(kLarge1024Rules) / sizeof(kLarge1024Rules[0])},
    {kLarge2048Rules, sizeof(kLarge2048Rules) / sizeof(kLarge2048Rules[0])},
};

Gbbm22Set::Gbbm22Set(BB_SCHEME_CTOR_PARAMS) : XsrScheme(BB_SCHEME_CTOR_ARGS) {}

Gbbm22Set::~Gbbm22Set() {}

const Gbbm22Form& Gbbm22Set::Form() const { return kSetForm; }

uint8_t* Gbbm22Set::PageImage(uint32_t s, uint32_t n)
{
    // An index out of range or an image that was never assigned yields the blank page instead of a
    // null pointer.
    uint8_t* p = n < IMAGES_MAX && s < 4 ? m_image_p[n][s] : 0;
    return p ? p : m_blank_p;
}

// ---------------------------------------------------------------------------
// Set-up

void Gbbm22Set::Initialize()
{
    m_layout = PoolLayout(true);
    // This virtual step runs before BadBlockMgr::Initialize, while TakePageImages and
    // ReadRecordSettings run after it. An override here cannot count on what the base set-up
    // provides.
    ReadPartitionSettings();
    ReadPoolSize();
    BadBlockMgr::Initialize();
    TakeCommonPages(1);
    TakePageImages();
    ReadAreaSettings();
    PostUnlockedStart();
    ReadRecordSettings();
    CheckAreas();
    SelectPoolBlocks();
}

void Gbbm22Set::ReadPartitionSettings()
{
    m_part_count = 0;
    SFValueGetPrivate("NumOfPartEntry", &m_part_count, __LINE__, kFile);
    // The partition page holds 31 entries.
    if (m_part_count > PART_MAX) {
        Fail(EXC_SETUP, __LINE__, kFile, "NumOfPartEntry exceeds 31 partitions");
        return;
    }
    // Setting names count from 1 and the array from 0: "Partition 1 ID" lands in m_part[0].
    for (uint32_t n = 1; n <= m_part_count; n++) {
        char name[40];
        PartEntry& e = m_part[n - 1];
        snprintf(name, sizeof(name), "Partition %u ID", static_cast<unsigned>(n));
        SFValueGetPrivate(name, &e.id, __LINE__, kFile);
        snprintf(name, sizeof(name), "Partition %u Attribute", static_cast<unsigned>(n));
        SFValueGetPrivate(name, &e.attribute, __LINE__, kFile);
        snprintf(name, sizeof(name), "Partition %u Start", static_cast<unsigned>(n));
        SFValueGetPrivate(name, &e.start, __LINE__, kFile);
        snprintf(name, sizeof(name), "Partition %u Length", static_cast<unsigned>(n));
        SFValueGetPrivate(name, &e.length, __LINE__, kFile);
    }
}

void Gbbm22Set::CopyText(const char* name, uint8_t* field)
{
    char* text = 0;
    if (!m_api_p->SFStringGet(name, &text) || text == 0)
        return;
    // The text and its terminator, as long as they fit the field; the rest
    // of the field stays erased.
    uint32_t n = 0;
    // A text of 5 characters copies 6 bytes. One of 251 fills the field exactly with its
    // terminator, and one of 252 or more is cut to 252 bytes with no terminator.
    while (n < EPIA_TEXT_BYTES && text[n] != '\0')
        n++;
    if (n < EPIA_TEXT_BYTES)
        n++;
    memcpy(field, text, n);
}

void Gbbm22Set::ReadRecordSettings()
{
    SFValueGetPrivate("EPIAID", &m_epia_id, __LINE__, kFile);
    SFValueGetPrivate("EPIASize", &m_epia_size, __LINE__, kFile);
    // CopyText writes no padding and leaves the field alone when the setting is absent, so both
    // fields must be erased first.
    memset(m_epia_text, 0xFF, sizeof(m_epia_text));
    CopyText("EPIAInf1", m_epia_text);
    CopyText("EPIAInf2", m_epia_text + EPIA_TEXT_BYTES);
}

void Gbbm22Set::TakePageImages()
{
    void* area = 0;
    uint32_t bytes = m_api_p->WorkSpaceGet(&area);
    // Dividing the size by the page count avoids a 32-bit product that could wrap for large pages.
    if (area == 0 || bytes / WORK_PAGES < PageBufBytes()) {
        Fail(EXC_SETUP, __LINE__, kFile, "Work space too small for 28 pages");
        return;
    }
    uint8_t* base = static_cast<uint8_t*>(area);
    memset(base, 0xFF, static_cast<size_t>(WORK_PAGES) * PageBufBytes());
    // Image 2 of socket 1, for example, gets slot 4 * 4 + 1 = 17 of the 28.
    for (uint32_t n = 0; n < IMAGES_MAX; n++)
        for (uint32_t s = 0; s < 4; s++)
            m_image_p[n][s] = base + static_cast<size_t>(4 * kWorkGroup[n] + s) * PageBufBytes();
}

// ---------------------------------------------------------------------------
// The pool and the pages

bool Gbbm22Set::CalculateReplacementBlks()
{
    // The order within each list decides which role gets which block: LPCB0 takes the highest good
    // block and LPCB1 the next below, while R0 to UPCB1 go upwards from the RBA start.
    static const uint8_t kTop[] = {LPCB0, LPCB1};
    static const uint8_t kBottom[] = {R0, R1, UPCB0, UPCB1};
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        // A refused socket gets no pool, but the loop goes on so that the remaining sockets are
        // still checked and assigned.
        if (m_BBListed[s] > m_blk_bad_max) {
            if (RefusePoolOverflow(s))
                stop = true;
            continue;
        }
        AssignPool(s, kTop, 2, kBottom, 4);
        dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", static_cast<int>(s),
                  static_cast<int>(m_pool[s][UPCB0]), static_cast<int>(s), static_cast<int>(m_pool[s][LPCB0]));
    }
    return stop;
}

uint32_t Gbbm22Set::PartitionEntries(PartEntry* out)
{
    for (uint32_t i = 0; i < m_part_count; i++)
        out[i] = m_part[i];
    return m_part_count;
}

// "XSRPARTI" page; slot 0 the count, the list four u32 a partition.
static const TableField kPartitionFields[] = {
    TableText(0, "XSRPARTI", 8),
    TableConst(8, 4, 0x00011000u, TABLE_LE),
    TableSlot(12, 4, 0, TABLE_LE),
    TableList(16, 4, TABLE_LE),
};
static const TableLayout kPartitionLayout = TABLE_LAYOUT(0xFF, kPartitionFields);

// Flattens the entries into one u32 list behind the 16-byte head. With two partitions slot 0 is 2,
// the list has 8 values and the second entry starts at byte 32. The limit of 31 comes from the
// 512-byte sector: 16 + 31 * 16 = 512. The clamp also keeps the local array within bounds.
void Gbbm22Set::PutPartitionPage(uint8_t* page, const PartEntry* part, uint32_t count) const
{
    uint32_t values[4 * PART_MAX];
    if (count > PART_MAX)
        count = PART_MAX;
    for (uint32_t i = 0; i < count; i++) {
        values[4 * i] = part[i].id;
        values[4 * i + 1] = part[i].attribute;
        values[4 * i + 2] = part[i].start;
        values[4 * i + 3] = part[i].length;
    }
    TableValues v;
    v.slot[0] = count;
    v.list = values;
    v.list_count = 4 * count;
    TablePage::Write(page, m_mainarea_sz_bytes, kPartitionLayout, v);
}

// The field table is built on each call because it points at this object's text buffer. The two
// 252-byte texts start at byte 8 and so end exactly at byte 512.
void Gbbm22Set::PutEpiaPage(uint8_t* page) const
{
    // Slot 0 "EPIAID", slot 1 "EPIASize", then both text fields.
    const TableField fields[] = {
        TableSlot(0, 4, 0, TABLE_LE),
        TableSlot(4, 4, 1, TABLE_LE),
        TableText(8, reinterpret_cast<const char*>(m_epia_text), sizeof(m_epia_text)),
    };
    TableValues v;
    v.slot[0] = m_epia_id;
    v.slot[1] = m_epia_size;
    TablePage::Write(page, m_mainarea_sz_bytes, TABLE_LAYOUT(0xFF, fields), v);
}

void Gbbm22Set::SetSpareAreaValuesLargeDW(uint8_t*, uint8_t* spare, uint32_t n) { SetSpareLarge(spare, n, 6); }

void Gbbm22Set::BuildPages(uint32_t s, const PartEntry* part, uint32_t part_count)
{
    const Gbbm22Form& f = Form();
    // A main area of 1024 bytes gets a one-sector map, one of 2048 bytes gets four sectors unless
    // the form asks for one.
    uint32_t sectors = f.one_sector_maps || m_mainarea_sz_bytes < 4 * MAP_SECTOR_BYTES ? 1 : 4;
    for (uint32_t n = 0; n < f.images; n++) {
        uint8_t* page = PageImage(s, n);
        memset(page, 0xFF, PageBufBytes());
        switch (n) {
        // Image 0 is placed in UPCB0 and names UPCB1; image 5 is placed in UPCB1 and names UPCB0,
        // so each header points to the other block.
        case 0: PutHeader(page, "ULOCKPCH", m_pool[s][UPCB1]); break;
        case 1: PutPartitionPage(page, part, part_count); break;
        case 2: PutHeader(page, "LOCKPCHD", m_pool[s][f.lockpchd_names_itself ? LPCB0 : LPCB1]); break;
        case 3:
        case 4: PutMap(page, s, n == 3, sectors); break;
        case 5: PutHeader(page, "ULOCKPCH", m_pool[s][UPCB0]); break;
        default: PutEpiaPage(page); break;
        }
        // The spare is set after the main area is complete, since an override of
        // SetSpareAreaValuesLargeDW may derive a code from the page.
        uint8_t* spare = SpareOf(page);
        if (m_layout == XSR_SMALL_X8) {
            SetSpareAreaValues(page, spare, n);
        } else if (m_layout == XSR_SMALL_X16) {
            static const TableField kX16[] = {TableConst(5, 1, 0xFE), TableConst(21, 1, 0xFE)};
            TablePage::Write(spare, m_spare_sz_bytes, TABLE_LAYOUT(0xFF, kX16), TableValues());
        } else {
            SetSpareAreaValuesLargeDW(page, spare, n);
        }
        // The swap must come last: everything above writes bytes in their plain order, main area
        // and spare alike.
        SwapForHost(page);
    }
}

bool Gbbm22Set::PCBBufferGenerate()
{
    PartEntry part[PART_MAX];
    uint32_t part_count = PartitionEntries(part);
    // BuildPages puts the pool block numbers into the headers, so the pool has to be assigned
    // before any image is built.
    if (CalculateReplacementBlks())
        return true;
    const Gbbm22Form& f = Form();
    // Placement writes the first two map sectors; one sector is all a small
    // page or a one-sector form has.
    uint32_t limit =
        f.one_sector_maps || m_mainarea_sz_bytes < 4 * MAP_SECTOR_BYTES ? MAP_SECTOR_ENTRIES : 2 * MAP_SECTOR_ENTRIES;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        // With 127 entries a sector the limit is 127 or 254 bad blocks.
        if (m_BBListed[s] > limit) {
            // The partition, map and EPIA images are erased so that a socket over the limit does
            // not keep contents from an earlier run.
            memset(PageImage(s, 1), 0xFF, PageBufBytes());
            memset(PageImage(s, 3), 0xFF, PageBufBytes());
            memset(PageImage(s, 4), 0xFF, PageBufBytes());
            if (f.images > 6)
                memset(PageImage(s, 6), 0xFF, PageBufBytes());
            char text[80];
            snprintf(text, sizeof(text), "Map table is too small for %d blocks on DUT%d \n",
                     static_cast<int>(m_BBListed[s]), static_cast<int>(s + 1));
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        BuildPages(s, part, part_count);
    }
    return stop;
}

void Gbbm22Set::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        Fail(EXC_RANGE, __LINE__, kFile, 0);
        return;
    }
    if (block < m_uba_img_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    // k is the block offset used in the rule tables: with 1000 data blocks, image block 1002 gives
    // k = 2, which is UPCB0.
    uint32_t k = block - m_uba_img_blocks;
    if (block == 511)
        dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
    const Gbbm22Form& f = Form();
    // The 1024-word table serves whichever layout is not named below. The two small layouts use
    // the same tables for every form; only the large ones come from Form().
    const XsrPlacement* placement = &f.large_1024;
    if (m_layout == XSR_SMALL_X8)
        placement = &kSmallX8;
    else if (m_layout == XSR_SMALL_X16)
        placement = &kSmallX16;
    else if (m_layout == XSR_LARGE_2048)
        placement = &f.large_2048;
    PlacePoolPage(*placement, f.ecc_at_placement, block, k, page, mode, data, win);
}
