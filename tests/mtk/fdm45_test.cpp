// "MTK NAND FDM 4.5" (ID 157) through BadBlockMgr: the code partitions in
// reserved spans, the FOTA header, partition-table and list pages with the
// second-generation spare, and the File Trans layout under feature-set bit 0.
#include <gtest/gtest.h>

#include "MtkTestSupport.h"

using namespace mtktest;
using testsupport::SchemeHarness;

namespace {

// P1 {0, 2}, P2 {2, 2}, P3 {4, 3, MRFlag 1, Max blocks 10}, P4 {14, 2,
// MRFlag 2}, FS {256, 256, 200 logical blocks}: pattern block 456, list 457.
const std::vector<Part> kParts = {
    {0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 1, 10}, {14, 2, 1, 2, 0}, {256, 256, 0, 0, 200}};

struct Job {
    SchemeHarness h{Geometry(458)};
    BadBlockMgr* s = nullptr;
    Job(uint32_t feature_set, uint32_t version, const std::vector<Part>& parts = kParts)
    {
        SetPartitions(h.Host(), parts, true);
        h.Host().Set("Feature set", feature_set);
        h.Host().Set("Version", version);
        SetList(h.Host(), h.Geometry(), 457, Ascending(200));
        s = h.Build(kFdm45);
    }
};

TEST(Fdm45, ReservedSpansPlaceTheLaterCodePartitions)
{
    Job j(0, 2);
    ASSERT_NE(j.s, nullptr);
    const auto& host = j.h.Host();
    for (uint32_t b : {0u, 2u, 4u, 6u, 14u, 15u, 256u, 456u})
        EXPECT_TRUE(host.Selected(1, b)) << b;
    for (uint32_t b : {7u, 10u, 13u, 16u, 255u, 457u, 1023u})
        EXPECT_FALSE(host.Selected(1, b)) << b;
    EXPECT_FALSE(j.h.PowerUp({{1}}));
    struct Case {
        uint32_t img;
        Dev dev;
    } cases[] = {
        {1, {{2, 1, 1, 1}}},           {3, {{4, 3, 3, 3}}},
        {4, {{5, 4, 4, 4}}},                                              // P3 after P2's last device block
        {6, {{7, 6, 6, 6}}},           {14, {{15, 14, 14, 14}}},          // P4 ten blocks after P3's first device block
        {15, {{16, 15, 15, 15}}},      {7, {{1023, 1023, 1023, 1023}}},   // between the spans: placed nowhere
        {456, {{256, 256, 256, 256}}}, {256, {{257, 257, 257, 257}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(j.h.Translate(c.img), c.dev) << c.img;
}

TEST(Fdm45, HeaderTableAndListPagesOfPartition2)
{
    Job j(0, 2);
    ASSERT_FALSE(j.h.PowerUp({{1}}));
    const size_t n = j.h.Geometry().PageBytes();
    ImagePageInfo win = j.h.Window(0, 16);
    // The table page's first four bytes stay as in the image: erased here.
    uint8_t* table_in_image = win.beg_data_p + (2 * 4 + 1) * n;
    for (int i = 0; i < 4; i++)
        table_in_image[i] = 0xFF;

    SchemeHarness::PageData pd = j.h.Page(2, 0, win);
    Bytes want = j.h.StampedPage(2, 0);
    const char* header = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    Put(want, 0, Bytes(header, header + 31));
    EXPECT_EQ(PageBytes(pd.data[0], n), want);   // the image's spare

    pd = j.h.Page(2, 1, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (uint32_t s = 0; s < 2; s++) {
        want = j.h.StampedPage(2, 1);
        Put(want, 0, {0xFF, 0xFF, 0xFF, 0xFF});
        Put(want, 4, Le32(2));
        std::vector<uint32_t> words =
            s == 0 ? std::vector<uint32_t>{5, 7, 14, 15, 16, 16} : std::vector<uint32_t>{4, 6, 13, 14, 15, 15};
        for (size_t w = 0; w < words.size(); w++)
            Put(want, 8 + 4 * w, Le32(words[w]));
        Put(want, 32, Bytes(128 - 32, 0x00));
        Put(want, 128, Bytes(16, 0xFF));
        Put(want, 144, Bytes(268 - 144, 0x00));
        // 0xFFFFFFFF + 2 + the six words + four 0xFFFFFFFF
        Put(want, 268, Le32(s == 0 ? 0x46 : 0x40));
        V2(want, false);
        EXPECT_EQ(PageBytes(pd.data[s], n), want) << "socket " << s;
    }

    pd = j.h.Page(2, 2, win);
    for (uint32_t s = 0; s < 2; s++) {
        want = j.h.StampedPage(2, 2);
        Put(want, 8, Le32(s == 0 ? 5 : 4));
        Put(want, 12, {'E', 'N', 'F', 'B'});
        Put(want, 16, Le32(s == 0 ? 15 : 14));
        Put(want, 20, {'R', 'E', 'S', 'B'});
        for (size_t e = 2; e < 10; e++)
            Put(want, 8 + 8 * e, Le32(0));
        Put(want, 88, Le32(2));
        V2(want, false);
        EXPECT_EQ(PageBytes(pd.data[s], n), want) << "socket " << s;
    }
    pd = j.h.Page(2, 3, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);

    // P3's table: image blocks 5..7; block 7 is placed nowhere.
    pd = j.h.Page(4, 0, win);
    want = j.h.StampedPage(4, 0);
    Put(want, 0, Le32(6));
    Put(want, 4, Le32(7));
    Put(want, 8, Le32(0xFFFFFFFF));
    V2(want, false);
    EXPECT_EQ(PageBytes(pd.data[0], n), want);

    // Block 0 page 0: partition 1 holds 2 blocks, one entry a record.
    pd = j.h.Page(0, 0, win);
    want = j.h.StampedPage(0, 0);
    for (size_t c = 0; c < 8; c++)
        Put(want, 64 * c + 50, {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    V2(want, false);
    EXPECT_EQ(PageBytes(pd.data[0], n), want);

    // The region page: no value, the spare's own code at 14..15.
    ImagePageInfo fs = j.h.Window(456, 1);
    pd = j.h.Page(456, 0, fs);
    want = j.h.StampedPage(456, 0);
    Put(want, 64, Le32(12));
    Put(want, 320, Le32(12));
    V2(want, true);
    EXPECT_EQ(PageBytes(pd.data[0], n), want);
}

TEST(Fdm45, FeatureSetBit0KeepsTheFileTransLayoutWithResbAnd32BitCount)
{
    Job j(1, 1);
    ASSERT_NE(j.s, nullptr);
    EXPECT_TRUE(j.h.Host().Selected(1, 7));
    EXPECT_FALSE(j.h.Host().Selected(1, 16));
    ASSERT_FALSE(j.h.PowerUp({{1}}));
    EXPECT_EQ(j.h.Translate(7)[0], 8u);
    EXPECT_EQ(j.h.Translate(14)[0], 15u);
    const size_t n = j.h.Geometry().PageBytes();
    ImagePageInfo win = j.h.Window(0, 16);

    SchemeHarness::PageData pd = j.h.Page(2, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
    pd = j.h.Page(2, 3, win);
    Bytes want = j.h.StampedPage(2, 3);
    Put(want, 8, Le32(3));
    Put(want, 16, Le32(5));
    Put(want, 20, {'E', 'N', 'F', 'B'});
    Put(want, 24, Le32(15));
    Put(want, 28, {'R', 'E', 'S', 'B'});
    for (size_t e = 3; e < 10; e++)
        Put(want, 8 + 8 * e, Le32(0));
    Put(want, 88, Le32(3));
    V1Ordinary(want);
    EXPECT_EQ(PageBytes(pd.data[0], n), want);

    pd = j.h.Page(4, 0, win);
    want = j.h.StampedPage(4, 0);
    Put(want, 0, Le32(6));
    Put(want, 4, Le32(7));
    Put(want, 8, Le32(8));
    V1Ordinary(want);
    EXPECT_EQ(PageBytes(pd.data[0], n), want);
}

TEST(Fdm45, WithoutReservedSpansTheCodeAreaIsOneSkipArea)
{
    std::vector<Part> parts = kParts;
    parts[2].max_blocks = 0;
    Job j(0, 2, parts);
    EXPECT_TRUE(j.h.Host().Selected(1, 10));
    ASSERT_FALSE(j.h.PowerUp({{1}}));
    EXPECT_EQ(j.h.Translate(7)[0], 8u);
    EXPECT_EQ(j.h.Translate(14)[0], 15u);
}

TEST(Fdm45, APartitionThatOutgrowsItsSpanRefusesThatSocketOnly)
{
    Job j(0, 2);
    EXPECT_FALSE(j.h.PowerUp({{6, 7, 8, 9, 10, 11, 12, 13}}));
    const auto& host = j.h.Host();
    EXPECT_TRUE(Logged(host, "Found too many bad blocks in partition 3: 8, on DUT4, max allowed is 7 \n"));
    ASSERT_EQ(host.fail_reports.size(), 1u);
    EXPECT_EQ(host.fail_reports[0].skt_mask, 1u);
    EXPECT_EQ(j.h.Translate(14)[1], 14u);
}

TEST(Fdm45, ImageBlocksBeforeTheFirstSpanAfterPartition2AreDeselected)
{
    // P3 starts at image block 6: blocks 4 and 5 would share device blocks
    // with P3, placed right after P2's last device block.
    std::vector<Part> parts = kParts;
    parts[2].start = 6;
    parts[2].size = 3;
    parts[3].start = 20;
    Job j(0, 2, parts);
    for (uint32_t b : {4u, 5u, 9u, 19u})
        EXPECT_FALSE(j.h.Host().Selected(1, b)) << b;
    EXPECT_TRUE(j.h.Host().Selected(1, 6));
    ASSERT_FALSE(j.h.PowerUp({{}}));
    EXPECT_EQ(j.h.Translate(6)[0], 4u);
    EXPECT_EQ(j.h.Translate(8)[0], 6u);
    EXPECT_EQ(j.h.Translate(20)[0], 14u);
    EXPECT_EQ(j.h.Translate(4)[0], 1023u);
}

}   // namespace
