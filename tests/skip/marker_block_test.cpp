// "MTK Android Nand Writer 6516" (ID 238) and "Skip With ReedSolomonECC"
// (ID 242): the marker block on the last device block, its pages, and the
// sockets whose good blocks cannot hold the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

const uint32_t kMtk = 238;
const uint32_t kRs = 242;

// 64 blocks of 8 pages, most 8 bad: 56 data blocks and the marker block.
SchemeGeometry MarkerGeometry(uint32_t img_blocks = 64)
{
    SchemeGeometry g;
    g.pages_per_blk = 8;
    g.img_blocks = img_blocks;
    return g;
}

// The marker page by hand: the 40 characters and their zero byte, 0xFF
// elsewhere, the zero byte of the mark; on the 16-bit bus the first 42
// bytes change places in pairs.
std::vector<uint8_t> MarkerPage(const SchemeGeometry& g, uint32_t zero_at)
{
    const char* text = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    std::vector<uint8_t> p(g.PageBytes(), 0xFF);
    for (size_t i = 0; i < 40; i++)
        p[i] = static_cast<uint8_t>(text[i]);
    p[40] = 0x00;
    p[zero_at] = 0x00;
    if (g.data_width == 16)
        for (size_t i = 0; i < 42; i += 2)
            std::swap(p[i], p[i + 1]);
    return p;
}

TEST(MTK6516, MarkerBlockGoesToTheLastDeviceBlock)
{
    struct Case {
        const char* what;
        uint32_t img_blocks;
        uint32_t prog;
        uint32_t marker;
    } cases[] = {
        {"image fills the usable area", 64, 57, 56},
        {"image smaller: the marker is one block behind it", 10, 11, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(MarkerGeometry(c.img_blocks));
        BadBlockMgr* s = h.Build(kMtk);
        EXPECT_EQ(s->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s->NumBlocksReadGet(), c.prog);
        EXPECT_EQ(s->NeedBBMStyleErase(), 1);
        EXPECT_TRUE(h.Host().Selected(1, c.marker));
        EXPECT_EQ(h.Host().commits, 1);
        EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {63}}));
        EXPECT_EQ(h.Translate(c.marker), (Dev{{63, 63, 63, 63}}));
        EXPECT_EQ(h.Translate(2), (Dev{{4, 2, 2, 2}}));
    }
}

TEST(MTK6516, PagesOfTheMarkerBlock)
{
    SchemeHarness h(MarkerGeometry(10));   // the marker block lies past the image
    BadBlockMgr* s = h.Build(kMtk);
    EXPECT_FALSE(h.PowerUp({{5, 40}}));
    ImagePageInfo win = h.Window(0, 10);
    const size_t n = h.Geometry().PageBytes();
    std::vector<uint8_t> marker = MarkerPage(h.Geometry(), 2048 + 48);
    for (uint32_t page : {0u, 1u, 4u, 6u}) {
        auto pd = h.Page(10, page, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
        for (int k = 0; k < 4; k++)
            ASSERT_EQ(pd.data[k], pd.data[0]);
        EXPECT_EQ(skiptest::Bytes(pd.data[0], n), marker) << "page " << page;
    }
    for (uint32_t page : {2u, 3u, 5u}) {
        auto pd = h.Page(10, page, win);
        EXPECT_EQ(skiptest::Bytes(pd.data[0], n), std::vector<uint8_t>(n, 0xFF)) << "page " << page;
    }
    auto list = h.Page(10, 7, win);
    EXPECT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(skiptest::Bytes(list.data[0], n), skiptest::PageOf(n, 0x00, 0, {0, 0, 0, 5, 0, 0, 0, 40}));
    for (int k = 1; k < 4; k++)
        EXPECT_EQ(skiptest::Bytes(list.data[k], n), std::vector<uint8_t>(n, 0x00));
    // The image window is left as it was.
    EXPECT_EQ(skiptest::Bytes(skiptest::WindowPage(win, h.Geometry(), 9, 7), n), h.StampedPage(9, 7));
    (void)s;
}

TEST(MTK6516, MarkPosition)
{
    struct Case {
        const char* what;
        SchemeGeometry g;
        bool set;
        uint32_t value;
        int zero_at;   // -1: refused
    } cases[] = {
        {"absent: position 24", MarkerGeometry(), false, 0, 2048 + 48},
        {"0x0FFFFFFF stands for 24", MarkerGeometry(), true, 0x0FFFFFFF, 2048 + 48},
        {"position 3", MarkerGeometry(), true, 3, 2048 + 6},
        {"the last spare word", MarkerGeometry(), true, 31, 2048 + 62},
        {"past the spare area", MarkerGeometry(), true, 32, -1},
        {"far past the spare area", MarkerGeometry(), true, 0x7FFFFFFF, -1},
        {"8-bit bus: no swap", SchemeGeometry::Page(2048, 64, 8), false, 0, 2048 + 48},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.g.pages_per_blk = 8;
        c.g.img_blocks = 64;
        SchemeHarness h(c.g);
        if (c.set)
            h.Host().Set("BB: mark position", c.value);
        HostFault f = CatchHostFault([&] { h.Build(kMtk); });
        if (c.zero_at < 0) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, "Invalid setting for \"BB: mark position\"");
            continue;
        }
        ASSERT_EQ(f.code, 0u) << f.what();
        h.PowerUp({});
        ImagePageInfo win = h.Window(56, 1);
        auto pd = h.Page(56, 0, win);
        EXPECT_EQ(skiptest::Bytes(pd.data[0], c.g.PageBytes()), MarkerPage(c.g, static_cast<uint32_t>(c.zero_at)));
    }
}

// A socket with the most bad blocks, none on the last block, would put its
// last data block on the marker's device block: it alone is refused.
TEST(MTK6516, SocketWhoseLastDataBlockReachesTheMarkerIsRefused)
{
    SchemeHarness h(MarkerGeometry());
    h.Build(kMtk);
    EXPECT_FALSE(h.PowerUp({{}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 63}}));
    ASSERT_TRUE(OneRefusal(h.Host(), 0x2u));
    EXPECT_EQ(h.Host().evtlog.back(), "Not enough good blocks for the image on Skt3");
    // The refused socket does not end the job for the others.
    Dev d{};
    HostFault f = CatchHostFault([&] { d = h.Translate(55); });
    EXPECT_EQ(f.code, 0u) << f.what();
    EXPECT_EQ(d[0], 55u);
    EXPECT_EQ(d[2], 62u);
}

TEST(SkipReedSolomon, OneBlockMoreThanTheWorstCase)
{
    SchemeHarness h(MarkerGeometry());
    BadBlockMgr* s = h.Build(kRs);
    EXPECT_EQ(s->NumBlocksProgGet(), 57u);
    EXPECT_EQ(s->NumBlocksReadGet(), 57u);
    EXPECT_EQ(s->NeedBBMStyleErase(), 0);
    EXPECT_FALSE(h.PowerUp({{2}, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8}}));
    ASSERT_TRUE(OneRefusal(h.Host(), 0x4u));
    EXPECT_EQ(h.Host().evtlog.back(), "Not enough good blocks for the image on Skt2");
    EXPECT_EQ(h.Translate(56), (Dev{{57, 63, 64, 56}}));
    // An inactive socket takes no part in the check.
    h.SetActiveSockets(0xB);
    h.Host().fail_reports.clear();
    EXPECT_FALSE(h.PowerUp({{}, {}, {1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
}

TEST(SkipReedSolomon, TheHostsStopEndsTheJob)
{
    SchemeHarness h(MarkerGeometry());
    h.Build(kRs);
    h.Host().fail_answer_default = false;
    EXPECT_TRUE(h.PowerUp({{1, 2, 3, 4, 5, 6, 7, 8}}));
}

}  // namespace
