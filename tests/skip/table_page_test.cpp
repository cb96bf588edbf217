// "Techsonic Mode4 style" (ID 53) and "Techsonic Mode5 style" (ID 72): the
// table block, its pages, and the sockets whose good blocks cannot hold the
// image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

const uint32_t kMode4 = 53;
const uint32_t kMode5 = 72;

// The table page by hand: header, 0x00, FF FF, the count (1 or 2 bytes,
// little-endian), 00 00, the blocks u16 little-endian, then 0xFF.
std::vector<uint8_t> TablePage(size_t bytes, uint32_t id, const std::vector<uint32_t>& bad)
{
    std::vector<uint8_t> p(bytes, 0xFF);
    const char* header = id == kMode4 ? "NAND128MMODE4" : "NAND002GMODE5";
    memcpy(p.data(), header, 13);
    p[13] = 0x00;
    uint32_t count = static_cast<uint32_t>(bad.size()) + 1;
    size_t at = 16;
    p[at++] = static_cast<uint8_t>(count);
    if (id == kMode5)
        p[at++] = static_cast<uint8_t>(count >> 8);
    p[at++] = 0x00;
    p[at++] = 0x00;
    for (uint32_t b : bad) {
        p[at++] = static_cast<uint8_t>(b);
        p[at++] = static_cast<uint8_t>(b >> 8);
    }
    return p;
}

TEST(TablePageSkip, BlockCounts)
{
    struct Case {
        uint32_t id, img, offset, prog, read;
    } cases[] = {
        {kMode4, 10, 0, 11, 10}, {kMode5, 10, 0, 10, 10}, {kMode4, 64, 0, 57, 56},
        {kMode5, 64, 0, 57, 56}, {kMode4, 64, 3, 53, 53}, {kMode5, 64, 3, 53, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " image " + std::to_string(c.img) + " offset " + std::to_string(c.offset));
        SchemeGeometry g;
        g.img_blocks = c.img;
        SchemeHarness h(g);
        if (c.offset)
            h.Host().Set("device blocks offset", c.offset);
        BadBlockMgr* s = h.Build(c.id);
        EXPECT_EQ(s->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s->NumBlocksReadGet(), c.read);
        // Mode5 selects its last programmed block for programming and
        // erasing, whatever the offset; Mode4 leaves the host's selection.
        EXPECT_EQ(h.Host().commits, c.id == kMode5 ? 1 : 0);
    }
}

TEST(TablePageSkip, PlacementAndTheTableBlock)
{
    struct Case {
        uint32_t id;
        uint32_t offset;
        std::vector<std::pair<uint32_t, uint32_t>> img_dev;   // socket index 0
    } cases[] = {
        {kMode4, 0, {{0, 1}, {1, 4}, {9, 12}, {10, 0}}},
        {kMode5, 0, {{0, 1}, {1, 4}, {8, 11}, {9, 0}}},
        {kMode4, 3, {{0, 6}, {1, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " offset " + std::to_string(c.offset));
        SchemeGeometry g;
        g.img_blocks = 10;
        SchemeHarness h(g);
        if (c.offset)
            h.Host().Set("device blocks offset", c.offset);
        h.Build(c.id);
        EXPECT_FALSE(h.PowerUp({{2, 3}}));
        for (const auto& p : c.img_dev)
            EXPECT_EQ(h.Translate(p.first)[0], p.second) << "image block " << p.first;
        if (c.id == kMode5) {
            EXPECT_TRUE(h.Host().Selected(0, h.Scheme()->NumBlocksProgGet() - 1));
        }
    }
}

TEST(TablePageSkip, TablePagesPerSocket)
{
    for (uint32_t id : {kMode4, kMode5}) {
        SCOPED_TRACE(id);
        SchemeGeometry g;
        g.img_blocks = 10;
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(id);
        h.SetActiveSockets(0x7);   // an inactive socket still gets its page
        EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {40}}));
        uint32_t table = s->NumBlocksProgGet() - 1;
        ImagePageInfo win = h.Window(0, 10);
        const size_t n = g.PageBytes();
        for (uint32_t page : {0u, 3u, 4u}) {   // page 4 equals the pages per block and passes
            auto pd = h.Page(table, page, win);
            EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(skiptest::Bytes(pd.data[0], n), TablePage(n, id, {2, 3}));
            EXPECT_EQ(skiptest::Bytes(pd.data[1], n), TablePage(n, id, {}));
            EXPECT_EQ(skiptest::Bytes(pd.data[2], n), TablePage(n, id, {40}));
            EXPECT_EQ(skiptest::Bytes(pd.data[3], n), TablePage(n, id, {}));
        }
        // The table pages are the scheme's: the window is untouched.
        EXPECT_EQ(skiptest::Bytes(skiptest::WindowPage(win, g, 9, 0), n), h.StampedPage(9, 0));
        HostFault f = CatchHostFault([&] { h.Page(table + 2, 0, win); });
        EXPECT_EQ(f.code, 40u);
    }
}

TEST(TablePageSkip, CountOf255BadBlocks)
{
    for (uint32_t id : {kMode4, kMode5}) {
        SchemeGeometry g;
        g.dev_blocks = 1024;
        g.img_blocks = 10;
        g.blk_bad_max = 300;
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(id);
        std::vector<uint32_t> bad;
        for (uint32_t b = 1; b <= 255; b++)
            bad.push_back(b);
        EXPECT_FALSE(h.PowerUp({bad}));
        ImagePageInfo win = h.Window(0, 10);
        auto pd = h.Page(s->NumBlocksProgGet() - 1, 0, win);
        EXPECT_EQ(skiptest::Bytes(pd.data[0], g.PageBytes()), TablePage(g.PageBytes(), id, bad));
        EXPECT_EQ(pd.data[0][16], 0x00);
        if (id == kMode5) {
            EXPECT_EQ(pd.data[0][17], 0x01);
        }
    }
}

TEST(TablePageSkip, TheHostsStopKeepsThePagesOfTheLastScan)
{
    SchemeGeometry g;
    g.img_blocks = 10;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kMode4);
    EXPECT_FALSE(h.PowerUp({{2, 3}}));
    h.Host().fail_answer_default = false;
    EXPECT_TRUE(h.PowerUp({{5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}));
    ImagePageInfo win = h.Window(0, 10);
    auto pd = h.Page(s->NumBlocksProgGet() - 1, 0, win);
    EXPECT_EQ(skiptest::Bytes(pd.data[0], g.PageBytes()), TablePage(g.PageBytes(), kMode4, {2, 3}));
}

// 64 blocks, most 8 bad, a full image: the data blocks and the passed-over
// blocks need one good block more than a socket with 8 bad blocks has.
TEST(TablePageSkip, SocketWhoseDataRunsPastTheDeviceIsRefusedOnItsOwn)
{
    struct Case {
        uint32_t id;
        uint32_t offset;
        uint32_t last_data;   // image block
    } cases[] = {{kMode4, 0, 55}, {kMode5, 0, 55}, {kMode4, 3, 52}, {kMode5, 3, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " offset " + std::to_string(c.offset));
        SchemeGeometry g;
        g.img_blocks = 64;
        SchemeHarness h(g);
        if (c.offset)
            h.Host().Set("device blocks offset", c.offset);
        h.Build(c.id);
        EXPECT_FALSE(h.PowerUp({{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8}}));
        ASSERT_TRUE(OneRefusal(h.Host(), 0x2u));
        EXPECT_EQ(h.Host().evtlog.back(), "Not enough good blocks for the image on Skt3");
        Dev d{};
        HostFault f = CatchHostFault([&] { d = h.Translate(c.last_data); });
        EXPECT_EQ(f.code, 0u) << f.what();
        EXPECT_EQ(d[0], 63u);
        EXPECT_EQ(d[2], c.last_data + c.offset + 1);
    }
}

}  // namespace
