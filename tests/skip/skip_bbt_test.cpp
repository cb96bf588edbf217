// "Skip BBT" (ID 247): image block 0 carries each socket's map of where its
// image blocks lie.
#include <gtest/gtest.h>

#include "OnFlashFields.h"
#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

const uint32_t kSkipBbt = 247;

// The map page by hand: `count` entries from image block `first`, each the
// device block that `dev_of` gives, u16 big-endian; 0xFF after them.
template <typename F>
std::vector<uint8_t> MapPage(size_t bytes, uint32_t first, uint32_t count, F dev_of)
{
    std::vector<uint8_t> p(bytes, 0xFF);
    for (uint32_t i = 0; i < count; i++)
        putBe16(p.data(), 2 * i, static_cast<uint16_t>(dev_of(first + i)));
    return p;
}

// 16 main words: 16 entries a page; 64 blocks, most 8 bad: N = 56, L = 3,
// R = 8. Socket index 0 has bad blocks 1 and 2, index 1 none, index 2 the
// most (8): its last page holds no entry.
TEST(SkipBBT, MapPagesPerSocket)
{
    SchemeGeometry g = SchemeGeometry::Page(16, 2, 16);
    g.pages_per_blk = 8;
    g.img_blocks = 64;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kSkipBbt);
    EXPECT_EQ(s->NumBlocksProgGet(), 56u);
    EXPECT_FALSE(h.PowerUp({{1, 2}, {}, {10, 11, 12, 13, 14, 15, 16, 17}}));
    ImagePageInfo win = h.Window(0, 2);
    auto skt0 = [](uint32_t i) { return i == 0 ? 0 : i + 2; };
    auto skt1 = [](uint32_t i) { return i; };
    auto skt2 = [](uint32_t i) { return i < 10 ? i : i + 8; };
    struct Case {
        uint32_t page;
        uint32_t first;
        uint32_t count[3];
    } cases[] = {
        {0, 0, {16, 16, 16}},
        {2, 32, {16, 16, 16}},
        {3, 48, {6, 8, 0}},    // R - b entries
        {4, 0, {0, 0, 0}},
        {7, 0, {0, 0, 0}},
    };
    const size_t n = g.PageBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        auto pd = h.Page(0, c.page, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(skiptest::Bytes(pd.data[0], n), MapPage(n, c.first, c.count[0], skt0));
        EXPECT_EQ(skiptest::Bytes(pd.data[1], n), MapPage(n, c.first, c.count[1], skt1));
        EXPECT_EQ(skiptest::Bytes(pd.data[2], n), MapPage(n, c.first, c.count[2], skt2));
    }
    // Other blocks come from the image, common to all sockets.
    auto pd = h.Page(1, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(pd.data[0], skiptest::WindowPage(win, g, 1, 0));
    EXPECT_EQ(h.Translate(1), (Dev{{3, 1, 1, 1}}));
}

TEST(SkipBBT, DeviceSizedMapHasItsLastEntriesOnPageThree)
{
    SchemeGeometry g = SchemeGeometry::Device();
    SchemeHarness h(g);
    h.Build(kSkipBbt);
    EXPECT_FALSE(h.PowerUp({{}, {1, 2}}));
    ImagePageInfo win = h.Window(0, 1);
    const size_t n = g.PageBytes();
    auto pd = h.Page(0, 3, win);
    // H = 1024, N = 4016: page 3 holds entries 3072 .. 4015 - b.
    EXPECT_EQ(skiptest::Bytes(pd.data[0], n), MapPage(n, 3072, 944, [](uint32_t i) { return i; }));
    EXPECT_EQ(skiptest::Bytes(pd.data[1], n), MapPage(n, 3072, 942, [](uint32_t i) { return i + 2; }));
    pd = h.Page(0, 4, win);
    EXPECT_EQ(skiptest::Bytes(pd.data[0], n), std::vector<uint8_t>(n, 0xFF));
}

TEST(SkipBBT, SpecialPartitionEnd)
{
    struct Case {
        bool set;
        uint32_t end;
    } cases[] = {{false, 64}, {true, 40}};
    for (const Case& c : cases) {
        SchemeHarness h;
        if (c.set)
            h.Host().Set("Special partition end block", c.end);
        h.Host().BlockSelectSet(1, 0, false);
        h.Host().BlockSelectCommit();
        h.Build(kSkipBbt);
        EXPECT_TRUE(h.Host().Selected(1, 0));
        EXPECT_TRUE(h.Host().Selected(1, c.end - 1));
        for (uint32_t b = c.end; b < 64; b++)
            EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    }
}

}  // namespace
