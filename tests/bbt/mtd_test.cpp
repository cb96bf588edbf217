// The MTD partition map and the HiFFS reserve pool through BadBlockMgr:
// placement, selection, the map pages byte for byte and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;
const uint32_t kNone = 0xFFFFFFFFu;

using testsupport::Logged;

// 2048 main bytes, 64 pages: 131072 bytes a block.
SchemeGeometry MtdGeometry()
{
    SchemeGeometry g = SchemeGeometry::Page(2048, 64, 8);
    g.pages_per_blk = 64;
    return g;
}

void SetMtd(testsupport::FakeFlashProgAPI& h, uint32_t n, uint32_t start, uint32_t size)
{
    h.Set("Partition " + std::to_string(n) + " Physical Start", start);
    h.Set("Partition " + std::to_string(n) + " Data Size", size);
}

// Partition 0 at block 0 with 3 blocks, partition 1 at block 10 with 2: the
// packed image blocks 0..4 go to 0..2 and 10..11, the skip counted from
// block 0; the rest has no device block and is deselected.
TEST(MtdPartitions, PackedDataGoesToFixedPositions)
{
    SchemeHarness h(MtdGeometry());
    SetMtd(h.Host(), 0, 0, 393216 + 5);   // the remainder is lost
    SetMtd(h.Host(), 1, 1310720, 262144);
    ASSERT_NE(h.Build(213), nullptr);
    EXPECT_TRUE(Logged(h.Host(), "Partition #1: PhyStartBlock#10, DataStartBlock#3, DataBlocks#2\n"));
    for (uint32_t b = 0; b < 32; b++)
        EXPECT_EQ(h.Host().Selected(1, b), b < 5) << b;
    EXPECT_FALSE(h.PowerUp({{}, {1}, {}, {}}));
    EXPECT_EQ(h.Translate(0), (Dev{0, 0, 0, 0}));
    EXPECT_EQ(h.Translate(1), (Dev{1, 2, 1, 1}));
    EXPECT_EQ(h.Translate(2), (Dev{2, 3, 2, 2}));
    EXPECT_EQ(h.Translate(3), (Dev{10, 11, 10, 10}));
    EXPECT_EQ(h.Translate(4), (Dev{11, 12, 11, 11}));
    EXPECT_EQ(h.Translate(5), (Dev{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 32u);
}

// A socket whose data would run past the device sits out; the others go on
// and translating the last block does not end the job.
TEST(MtdPartitions, ASocketRunningPastTheDeviceSitsOutAlone)
{
    SchemeHarness h(MtdGeometry());
    h.Geometry().img_blocks = 64;
    SetMtd(h.Host(), 0, 0, 2 * 131072);
    SetMtd(h.Host(), 1, 60 * 131072, 4 * 131072);
    ASSERT_NE(h.Build(213), nullptr);
    EXPECT_FALSE(h.PowerUp({{}, {}, {61}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "Not enough good blocks for the image on Skt2"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 4u);
    Dev last = h.Translate(5);
    EXPECT_EQ(last[0], 63u);
    EXPECT_EQ(last[3], 63u);
}

TEST(MtdPartitions, DataPastTheDeviceIsRefusedAtSetUp)
{
    SchemeHarness h(MtdGeometry());
    SetMtd(h.Host(), 3, 62 * 131072, 3 * 131072);
    HostFault f = CatchHostFault([&] { h.Build(213); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Partition 3 data runs past the device.");
}

// The map page of copy 2 as laid out: head, the entries of the pool blocks
// (given), 0xFF to byte 491, zeros to 507, the sum.
std::vector<uint8_t> MapPage(uint32_t page_bytes, const std::vector<std::array<uint8_t, 4>>& entries, bool copy2)
{
    std::vector<uint8_t> v(page_bytes, 0xFF);
    const uint8_t head[12] = {0x0E, 0xC7, 0xB3, 0x5D, static_cast<uint8_t>(copy2 ? 1 : 0), 0, 0, 0, 0, 0, 0, 0};
    std::copy(head, head + 12, v.begin());
    for (size_t k = 0; k < entries.size(); k++)
        std::copy(entries[k].begin(), entries[k].end(), v.begin() + 12 + 4 * k);
    std::fill(v.begin() + 492, v.begin() + 508, 0);
    uint32_t sum = 0;
    for (size_t w = 0; w < 127; w++)
        sum += v[4 * w] | v[4 * w + 1] << 8 | v[4 * w + 2] << 16 | static_cast<uint32_t>(v[4 * w + 3]) << 24;
    for (int i = 0; i < 4; i++)
        v[508 + i] = static_cast<uint8_t>(sum >> (8 * i));
    return v;
}

// 4096 blocks, "BB: max allowed" 20: pool 4074..4095, copy 2 on 4074 and
// copy 1 on 4075; bad block 100 is replaced by 4095.
TEST(HiffsPool, MapPagesAndReplacements)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 20;
    SchemeHarness h(g);
    ASSERT_NE(h.Build(214), nullptr);
    for (uint32_t b : {4073u, 4074u, 4075u})
        EXPECT_TRUE(h.Host().Selected(1, b)) << b;
    for (uint32_t b = 4076; b < 4096; b++)
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_FALSE(h.PowerUp({{}, {100}, {}, {4080}}));
    EXPECT_EQ(h.Translate(4074), (Dev{4074, 4074, 4074, 4074}));
    EXPECT_EQ(h.Translate(4075), (Dev{4075, 4075, 4075, 4075}));
    EXPECT_EQ(h.Translate(100), (Dev{100, 4095, 100, 100}));
    EXPECT_EQ(h.Translate(101), (Dev{101, 101, 101, 101}));

    const std::array<uint8_t, 4> map = {0xFC, 0xFF, 0xFF, 0x00}, free = {0xFF, 0xFF, 0xFF, 0x00},
                                 bad = {0xF9, 0xFF, 0xFF, 0x00}, b100 = {0x64, 0x00, 0x00, 0x00};
    std::vector<std::array<uint8_t, 4>> clean(22, free), s1(22, free), s3(22, free);
    clean[0] = clean[1] = s1[0] = s1[1] = s3[0] = s3[1] = map;
    s1[21] = b100;
    s3[6] = bad;
    const uint32_t pb = g.PageBytes();
    ImagePageInfo win = h.Window(4074, 2);
    SchemeHarness::PageData two = h.Page(4074, 0, win);
    SchemeHarness::PageData one = h.Page(4075, 0, win);
    ASSERT_EQ(two.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const std::vector<std::vector<std::array<uint8_t, 4>>> by_socket = {clean, s1, clean, s3};
    for (int s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        std::vector<uint8_t> want2 = MapPage(pb, by_socket[s], true);
        std::vector<uint8_t> want1 = MapPage(pb, by_socket[s], false);
        EXPECT_TRUE(std::equal(want2.begin(), want2.end(), two.data[s]));
        EXPECT_TRUE(std::equal(want1.begin(), want1.end(), one.data[s]));
        uint32_t sum1 = 0, sum2 = 0;
        for (int i = 0; i < 4; i++) {
            sum1 |= static_cast<uint32_t>(one.data[s][508 + i]) << (8 * i);
            sum2 |= static_cast<uint32_t>(two.data[s][508 + i]) << (8 * i);
        }
        EXPECT_EQ(sum1 + 1, sum2);
    }
    // Page 1 of a map block comes from the image.
    SchemeHarness::PageData p1 = h.Page(4074, 1, win);
    EXPECT_TRUE(p1.mode == BadBlockMgr::DATA_MODE_COMMON);
}

// Consecutive bad blocks at the top push the replacements down past them.
TEST(HiffsPool, ReplacementsPassOverBadPoolBlocks)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 20;
    SchemeHarness h(g);
    ASSERT_NE(h.Build(214), nullptr);
    EXPECT_FALSE(h.PowerUp({{7, 9, 4094, 4095}, {}, {}, {4074}}));
    EXPECT_EQ(h.Translate(7)[0], 4093u);
    EXPECT_EQ(h.Translate(9)[0], 4092u);
    EXPECT_EQ(h.Translate(4074)[3], 4075u);   // copy 2 on the first good pool block
    EXPECT_EQ(h.Translate(4075)[3], 4076u);
}

TEST(HiffsPool, TooManyBadBlocksAllowed)
{
    struct Case {
        uint32_t max;
        const char* line;
    } cases[] = {
        {119, "ERROR: ONLY 118 bad blocks at maximum supported!, but currently m_blk_bad_max = #119\n"},
        {120, "ERROR: ONLY 118 bad blocks at maximum supported!, but currently m_blk_bad_max = #120\n"},
        {121, "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        SchemeGeometry g = SchemeGeometry::Device();
        g.blk_bad_max = c.max;
        SchemeHarness h(g);
        HostFault f = CatchHostFault([&] { h.Build(214); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "Too many bad block allowed");
        EXPECT_TRUE(Logged(h.Host(), c.line));
    }
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 118;
    SchemeHarness h(g);
    EXPECT_NE(h.Build(214), nullptr);
}

}   // namespace
