// "HUMAX UBI Style" through BadBlockMgr in the scheme harness: the image's
// partition table as untrusted input, and placement on a device larger than
// the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

const uint32_t kId = 250;

struct Entry {
    uint32_t lstart, lsize, pstart, psize;
};

// An x8 image header: count, table entries little-endian, UBI flags.
std::vector<uint8_t> Header(uint32_t count, const std::vector<Entry>& entries, const std::vector<uint8_t>& ubi)
{
    std::vector<uint8_t> img(1024, 0x00);
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++)
            img[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put(4, count);
    for (size_t i = 0; i < entries.size(); i++) {
        put(512 + 16 * i, entries[i].lstart);
        put(516 + 16 * i, entries[i].lsize);
        put(520 + 16 * i, entries[i].pstart);
        put(524 + 16 * i, entries[i].psize);
    }
    for (size_t i = 0; i < ubi.size(); i++)
        img[752 + i] = ubi[i];
    return img;
}

TEST(HumaxUbi, PartitionTableIsChecked)
{
    struct Case {
        const char* name;
        uint32_t count;
        std::vector<Entry> entries;
        const char* text;
    } cases[] = {
        {"no partitions", 0, {{0, 4, 0, 8}}, "Image Error: Number of Partitions set to 0."},
        {"first entry empty", 1, {{0, 0, 0, 8}}, "Image Error: Number of Partitions set to 0."},
        {"more than fifteen", 16, {{0, 4, 0, 8}}, "Image Error: Number of Partitions 16 exceeds 15."},
        {"data larger than the range", 1, {{0, 9, 0, 8}}, "Image Error: partition 0 holds 9 blocks in a device range of 8."},
        {"data past the image", 2, {{0, 4, 0, 8}, {20, 12, 8, 16}},
         "Image Error: partition 1 ends past the image's 32 blocks."},
        {"range past the device", 1, {{0, 4, 60, 8}}, "Image Error: partition 0 ends past the device's 64 blocks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(SchemeGeometry::Page(512, 16, 8));
        h.Host().image = Header(c.count, c.entries, {});
        HostFault f = CatchHostFault([&] { h.Build(kId); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

// Two partitions on a 64-block device with a 32-block image: a plain one
// {0, 4, 0, 6} and a UBI one {4, 6, 10, 10} whose four blank blocks are
// image blocks 11..14; bad blocks 2 and 12 on socket 1.
TEST(HumaxUbi, PartitionsSkipInsideTheirRanges)
{
    SchemeHarness h(SchemeGeometry::Page(512, 16, 8));
    h.Host().image = Header(2, {{0, 4, 0, 6}, {4, 6, 10, 10}}, {0, 1});
    BadBlockMgr* s = h.Build(kId);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 32u);
    EXPECT_FALSE(h.Host().Selected(1, 0));
    for (uint32_t b = 5; b < 15; b++)
        EXPECT_TRUE(h.Host().Selected(1, b)) << b;
    for (uint32_t b = 15; b < 32; b++)
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_FALSE(h.PowerUp({{}, {2, 12}, {}, {}}));
    const uint32_t want0[] = {0, 1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const uint32_t want1[] = {0, 1, 3, 4, 10, 11, 13, 14, 15, 16, 17, 18, 19, 0};
    for (uint32_t b = 1; b <= 14; b++) {
        SCOPED_TRACE(b);
        auto dev = h.Translate(b);
        EXPECT_EQ(dev[0], want0[b - 1]);
        if (b < 14) {
            EXPECT_EQ(dev[1], want1[b - 1]);
        }
    }
    // Image block 14 has no room on socket 1: it keeps the preset and is
    // handed no page there.
    EXPECT_EQ(h.Translate(14)[1], 14u);
    ImagePageInfo win = h.Window(14, 1);
    testsupport::SchemeHarness::PageData pd = h.Page(14, 1, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(pd.data[1], nullptr);
    EXPECT_EQ(pd.data[0], nullptr);   // not page 0: nothing on any socket
}

}  // namespace
