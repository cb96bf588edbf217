// "Samsung GBBM2": per socket, three pool-control blocks in the RBA (image
// blocks D, D + 1, D + 2):
//   D      first UPCB   the first good block from the RBA start
//   D + 1  second UPCB  the next good block above it, left erased
//   D + 2  LPCB         the device's highest good block
// Locked-area bad blocks are replaced from below the LPCB downwards,
// unlocked-area ones from above the second UPCB upwards.
//
// Pages built per socket (special blocks; forms in XsrScheme.h):
//   0  "ULOCKPCH" header, partner the second UPCB
//   1  erased, with its spare record (placed nowhere)
//   2  "LOCKPCHD" header, partner the LPCB itself
//   3  unlocked-area map, one sector
//   4  locked-area map, one sector
// each with its spare record: 512 words x8 the small record, 512 words x16
// an erased spare, 1024 words the large record.
//
// Placement, 512 main words (the page buffer is the page):
//   first UPCB   pages 0-1 page 0, 2-3 erased, 4 on page 3
//   second UPCB  erased
//   LPCB         pages 0-1 page 2, 2-3 the image's own page, 4 on page 4
// Placement, 1024 main words (sectors at 0, 512, 1024, 1536; spare pieces of
// 16 bytes at 2048, 2064, 2080, 2096):
//   first UPCB page 0  sectors: page 0 s0, page 0 s0, erased, erased;
//                      spare: page 0's, page 0's, erased, erased
//   first UPCB page 1  sectors: page 3 s0, page 3 s0, then two sectors of its
//                      4-byte header; spare: page 3's in all four
//   LPCB page 0        the image's own page, with sectors 0-1 page 2 s0 and
//                      spare pieces 0-1 page 2's
//   LPCB page 1        as first UPCB page 1, with page 4
// Every other page of the three blocks is erased, handed per socket.
#include <stdio.h>

#include "dbgcon.h"
#include "xsr/XsrScheme.h"

class BBMgr_GBBM2 : public SchemeClass<BBMgr_GBBM2, XsrScheme> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_GBBM2: dtor\n";

    // The areas, their checks and the page buffers; the pool-control image
    // blocks selected.
    void Initialize() override;
    // Data blocks from the host's window; the pool-control pages as placed.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win) override;
    bool PCBBufferGenerate() override;
    bool CalculateReplacementBlks() override;

    static const char* m_OS_startblk_str;
    static const char* m_OS_numblks_str;

protected:
    uint32_t PoolBlocks() const override { return 3; }
    uint8_t* PageImage(uint32_t s, uint32_t n) override { return n < 5 ? m_pages[n].Page(s) : m_blank_p; }

private:
    void BuildPages(uint32_t s);

    SocketPages m_pages[5];   // per socket, the pages of special blocks 0..4
};

static const char* const kFile = "BBMgr_GBBM2.cpp";

const char* BBMgr_GBBM2::m_OS_startblk_str = "OS: Start block";
const char* BBMgr_GBBM2::m_OS_numblks_str = "OS: Number of blocks";

enum { FIRST_UPCB = 0, SECOND_UPCB = 1, LPCB = 2, MAP_LIMIT = 127 };

static const XsrPageRule kSmallRules[] = {
    {FIRST_UPCB, 0, 1, XSR_IMAGE, 0, 0}, {FIRST_UPCB, 4, XSR_TO_END, XSR_IMAGE, 3, 0}, {LPCB, 0, 1, XSR_IMAGE, 2, 0},
    {LPCB, 2, 3, XSR_OWN, 0, 0},         {LPCB, 4, XSR_TO_END, XSR_IMAGE, 4, 0},
};
static const XsrPlacement kSmall = {kSmallRules, sizeof(kSmallRules) / sizeof(kSmallRules[0])};

static const XsrComposedPage kLockPage = {{XsrOf(2, 0), XsrOf(2, 0), kXsrOwn, kXsrOwn},
                                          {XsrOf(2, 0), XsrOf(2, 0), kXsrOwn, kXsrOwn}};
static const XsrPageRule kLargeRules[] = {
    {FIRST_UPCB, 0, 0, XSR_COMPOSED, 0, &kXsrUlockPage},
    {FIRST_UPCB, 1, 1, XSR_COMPOSED, 0, &kXsrUnlockedMapPage},
    {LPCB, 0, 0, XSR_COMPOSED, 0, &kLockPage},
    {LPCB, 1, 1, XSR_COMPOSED, 0, &kXsrLockedMapPage},
};
static const XsrPlacement kLarge = {kLargeRules, sizeof(kLargeRules) / sizeof(kLargeRules[0])};

void BBMgr_GBBM2::Initialize()
{
    m_layout = PoolLayout(false);
    ReadPoolSize();
    BadBlockMgr::Initialize();
    TakeCommonPages(m_layout >= XSR_LARGE_1024 ? 1 : 0);
    for (int n = 0; n < 5; n++)
        m_pages[n].Take(m_api_p, SocketPages::FROM_HEAP, PageBufBytes(), 0xFF);
    ReadAreaSettings();
    // Required, though nothing here uses them.
    uint32_t unused = 0;
    SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, kFile);
    SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, kFile);
    PostUnlockedStart();
    CheckAreas();
    SelectPoolBlocks();
}

bool BBMgr_GBBM2::CalculateReplacementBlks()
{
    static const uint8_t kTop[] = {LPCB};
    static const uint8_t kBottom[] = {FIRST_UPCB, SECOND_UPCB};
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        if (m_BBListed[s] > m_blk_bad_max) {
            if (RefusePoolOverflow(s))
                stop = true;
            continue;
        }
        AssignPool(s, kTop, 1, kBottom, 2);
    }
    return stop;
}

void BBMgr_GBBM2::BuildPages(uint32_t s)
{
    for (uint32_t n = 0; n < 5; n++) {
        uint8_t* page = m_pages[n].Page(s);
        m_pages[n].Fill(s, 0xFF);
        if (n == 0)
            PutHeader(page, "ULOCKPCH", m_pool[s][SECOND_UPCB]);
        else if (n == 2)
            PutHeader(page, "LOCKPCHD", m_pool[s][LPCB]);
        else if (n == 3 || n == 4)
            PutMap(page, s, n == 3, 1);
        if (m_layout == XSR_SMALL_X8)
            SetSpareAreaValues(page, SpareOf(page), n);
        else if (m_layout != XSR_SMALL_X16)
            SetSpareLarge(SpareOf(page), n, 4);
        SwapForHost(page);
    }
}

bool BBMgr_GBBM2::PCBBufferGenerate()
{
    if (CalculateReplacementBlks())
        return true;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; s++) {
        m_pages[3].Fill(s, 0xFF);
        m_pages[4].Fill(s, 0xFF);
        if (m_BBListed[s] > MAP_LIMIT) {
            char text[80];
            snprintf(text, sizeof(text), "Map table is too small for %d blocks on DUT%d \n",
                     static_cast<int>(m_BBListed[s]), static_cast<int>(s + 1));
            if (RefuseSocket(s, text))
                stop = true;
            continue;
        }
        BuildPages(s);
    }
    return stop;
}

void BBMgr_GBBM2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& win)
{
    if (block < m_uba_img_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    CheckPoolPage(block, page);
    uint32_t k = block - m_uba_img_blocks;
    PlacePoolPage(m_layout >= XSR_LARGE_1024 ? kLarge : kSmall, false, block, k, page, mode, data, win);
}

BB_SCHEME(BBMgr_GBBM2, BBMgr_GBBM2, 0x21, "Samsung GBBM2");
