// The partition skips that differ from the core in a setting name, a mark
// map or a page rule (Infineon 136, MLC 153, Harman 190, OMAP 217) and the
// counted tables with a data offset (v2.1 115, its second registration 266,
// L300 182), through the scheme harness.
#include <gtest/gtest.h>

#include <string>

#include "MpfTestSupport.h"
#include "dbgcon.h"

using namespace mpftest;

namespace {

const uint32_t kCore = 26;
const uint32_t kInfineon = 136;
const uint32_t kMlc = 153;
const uint32_t kHarman = 190;
const uint32_t kOmap = 217;
const uint32_t kV21 = 115;
const uint32_t kV21Enhance = 266;
const uint32_t kL300 = 182;

TEST(MpfVariants, SameSkipAndSelectionAsTheCoreWithTheirOwnTexts)
{
    struct Case {
        uint32_t id;
        const char* prefix;
        const char* line;
    } cases[] = {
        {kInfineon, "IMP Partition", "Not enough blocks in partition 1 on DUT2 \n"},
        {kMlc, "QMP Partition", "Not enough blocks in partition 1 on DUT2 \n"},
        {kHarman, "QMP Partition", "Not enough blocks in partition 1 on DUT2 \n"},
        {kOmap, "QMP Partition", "Not enough blocks in partition 1 on SKT 2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), {{0, 99, 90}, {100, 199, 98}}, c.prefix);
        h.Build(c.id);
        EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{0, 89}, {100, 197}}));
        EXPECT_EQ(h.Host().commits, 16);
        // Socket index 2: 3 and 5 skipped in partition 0, three bad blocks
        // in partition 1 exceed its reserve of 2.
        EXPECT_FALSE(h.PowerUp({{}, {}, {3, 5, 120, 130, 140}}));
        EXPECT_EQ(h.Translate(4), (Dev{{4, 4, 6, 4}}));
        EXPECT_EQ(h.Translate(120), (Dev{{120, 120, 121, 120}}));
        ASSERT_EQ(h.Host().fail_reports.size(), 1u);
        EXPECT_EQ(h.Host().fail_reports[0], (testsupport::FailReport{6, 4, 0, 1, true}));
        EXPECT_EQ(h.Host().evtlog.back(), c.line);
    }
    // Infineon asks for its own names.
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    HostFault f = CatchHostFault([&] { h.Build(kInfineon); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Missing parameter: IMP Partition 1 Start");
}

TEST(MpfVariants, MarkMapsByScheme)
{
    struct Case {
        const char* name;
        uint32_t id;
        SchemeGeometry g;
        int offered;
        std::vector<uint16_t> want;
    } cases[] = {
        {"Infineon x16", kInfineon, SchemeGeometry::Page(1024, 32, 16), 1,
         mpftest::Codes(29, {{0, 1}, {26, 1}, {27, 1}})},
        {"Infineon x8", kInfineon, SchemeGeometry::Page(2048, 64, 8), 1,
         mpftest::Codes(55, {{0, 3}, {52, 3}, {53, 3}})},
        {"Infineon small page", kInfineon, SchemeGeometry::Page(512, 16, 8), 0, {}},
        {"core on the device's page", kCore, SchemeGeometry::Page(1024, 32, 16), 1, mpftest::Codes(64, {{0, 1}})},
        {"Harman on the device's page", kHarman, SchemeGeometry::Page(1024, 32, 16), 1, mpftest::Codes(64, {{0, 1}})},
        {"OMAP on the device's page", kOmap, SchemeGeometry::Page(1024, 32, 16), 1, mpftest::Codes(64, {{0, 1}})},
        {"OMAP 512-byte page", kOmap, SchemeGeometry::Page(256, 8, 16), 1, mpftest::Codes(16, {{0, 1}, {5, 1}})},
        {"Harman 512-byte page", kHarman, SchemeGeometry::Page(256, 8, 16), 1, mpftest::Codes(64, {{0, 1}, {5, 1}})},
        {"OMAP 4096-byte page", kOmap, SchemeGeometry::Page(2048, 64, 16), 1, mpftest::Codes(224, {{0, 1}})},
        {"OMAP 1024-byte page", kOmap, SchemeGeometry::Page(512, 16, 16), 0, {}},
        {"MLC x16", kMlc, SchemeGeometry::Page(1024, 32, 16), 1, mpftest::Codes(64, {{0, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        mpftest::SetParts(h.Host(), {{0, 63, 50}}, c.id == kInfineon ? "IMP Partition" : "QMP Partition");
        BadBlockMgr* s = h.Build(c.id);
        EXPECT_EQ(s->HasSpecialBBmark(), c.offered);
        if (c.offered) {
            EXPECT_EQ(mpftest::MarkCodes(s), c.want);
        }
    }
    // MLC by the mark settings: low-byte codes at entries 0 and 2.
    SchemeHarness h(SchemeGeometry::Page(1024, 32, 16));
    mpftest::SetParts(h.Host(), {{0, 63, 50}});
    h.Host().Set("Special BB Mark Valid", 1);
    h.Host().Set("Bad Block Marker Offset", 2);
    h.Host().Set("Bad Block Mark Masks", 1);
    EXPECT_EQ(mpftest::MarkCodes(h.Build(kMlc)), mpftest::Codes(64, {{0, 3}, {2, 3}}));
}

TEST(MpfVariants, MlcLeavesBlankPagesOutOfProgramJobsOnly)
{
    for (uint32_t op : {3u, 10u}) {
        SCOPED_TRACE(op);
        SchemeHarness h;
        mpftest::SetParts(h.Host(), {{0, 15, 10}});
        h.Build(kMlc);
        h.PowerUp({{2}});
        ImagePageInfo win = h.Window(0, 4);
        // Page 1 of image block 3 is blank.
        const size_t page = h.Geometry().PageBytes();
        const size_t block = page * h.Geometry().pages_per_blk;
        std::fill(win.beg_data_p + 3 * block + page, win.beg_data_p + 3 * block + 2 * page, 0xFF);
        h.Host().op_info[0] = op;
        dbgcon::Clear();
        auto pd = h.Page(3, 1, win);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(pd.data[k] == nullptr, op == 3) << k;
        EXPECT_EQ(dbgcon::Contents().find("Page Skip on Blk = 3, Page = 1\n") != std::string::npos, op == 3);
        pd = h.Page(3, 0, win);
        EXPECT_NE(pd.data[0], nullptr);
        EXPECT_EQ(h.Translate(3), (Dev{{4, 3, 3, 3}}));
    }
}

// Words of one block of the small harness geometry: 4 pages of 1056 words.
const uint32_t kBlockWords = 4 * (1024 + 32);

TEST(MpfVariants, CountedTableWithADataOffsetOfOneBlock)
{
    for (uint32_t id : {kV21, kV21Enhance, kL300}) {
        SCOPED_TRACE(id);
        SchemeHarness h;
        h.Host().Set("QMP Max Partitions", 2);
        h.Host().Set("QMP Data Offset", kBlockWords);
        mpftest::SetParts(h.Host(), {{0, 9, 8}, {10, 29, 15}}, "QMP Partition", 0, 2);
        BadBlockMgr* s = h.Build(id);
        // Image block 0 is not device data; partition j's data are image
        // blocks Start + 1 .. Start + Length.
        EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 64), (Ranges{{1, 8}, {11, 25}}));
        EXPECT_EQ(h.Host().commits, 1);
        // Socket index 1: device block 4 bad (partition 0), 12 (partition 1).
        EXPECT_FALSE(h.PowerUp({{}, {4, 12}}));
        EXPECT_TRUE(h.Host().fail_reports.empty());
        EXPECT_EQ(h.Translate(1), (Dev{{0, 0, 0, 0}}));
        EXPECT_EQ(h.Translate(11), (Dev{{10, 10, 10, 10}}));
        EXPECT_EQ(h.Translate(13), (Dev{{12, 13, 12, 12}}));
        if (id == kL300) {
            // The boot partition is one to one: the bad block's image block
            // has no device block on its socket, and End is never mapped.
            EXPECT_EQ(h.Translate(5), (Dev{{4, kNone, 4, 4}}));
            EXPECT_EQ(h.Translate(9), (Dev{{kNone, kNone, kNone, kNone}}));
            EXPECT_EQ(h.Translate(10)[0], 9u);
            EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
        } else {
            EXPECT_EQ(h.Translate(5), (Dev{{4, 5, 4, 4}}));
            EXPECT_EQ(h.Translate(8), (Dev{{7, 8, 7, 7}}));
            EXPECT_EQ(s->BBMDisturbBlankCheck(), 0);
        }
        // Not a whole number of blocks.
        h.Host().Set("QMP Data Offset", kBlockWords + 1);
        HostFault f = CatchHostFault([&] { s->Initialize(); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "This algorithm only supports data beginning at a block offset.");
    }
}

TEST(MpfVariants, CountedTableSetUpRefusals)
{
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t offset_blocks;
        std::vector<Part> parts;
        const char* text;
    } cases[] = {
        {"no partitions", 0, 0, {}, "Image Error: Number of Partitions set to 0."},
        {"more partitions than blocks", 65, 0, {}, "\"QMP Max Partitions\" exceeds the device's block count."},
        {"offset past the device", 1, 64, {{0, 9, 5}}, "\"QMP Data Offset\" leaves no block of the device."},
        {"End past the device", 1, 0, {{0, 65, 5}}, "Partition End Address exceeds device size."},
        {"data over the partition's end", 1, 2, {{0, 9, 9}}, "Partition 0 data does not fit the partition."},
        {"overlap", 2, 0, {{0, 9, 9}, {5, 19, 2}}, "Partition 1 overlaps or precedes partition 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h;
        h.Host().Set("QMP Max Partitions", c.count);
        h.Host().Set("QMP Data Offset", c.offset_blocks * kBlockWords);
        mpftest::SetParts(h.Host(), c.parts, "QMP Partition", 0, 2);
        HostFault f = CatchHostFault([&] { h.Build(kV21); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    // One partition asks for partition 0's settings only.
    SchemeHarness h(SchemeGeometry::Device());
    h.Host().Set("QMP Max Partitions", 1);
    h.Host().Set("QMP Data Offset", 0);
    mpftest::SetParts(h.Host(), {{0, 4095, 4000}}, "QMP Partition", 0, 1);
    h.Build(kV21);
    EXPECT_EQ(std::count(h.Host().lookups.begin(), h.Host().lookups.end(), "QMP Partition 1 Start"), 0);
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{0, 3999}}));
    EXPECT_FALSE(h.PowerUp({{7}}));
    EXPECT_EQ(h.Translate(7)[0], 8u);
}

TEST(MpfVariants, UnusedCountedPartitionKeepsItsLengthSelected)
{
    SchemeHarness h;
    h.Host().Set("QMP Max Partitions", 2);
    h.Host().Set("QMP Data Offset", kBlockWords);
    mpftest::SetParts(h.Host(), {{20, 29, 5}, {-1, kNone, 4}}, "QMP Partition", 0, 2);
    h.Build(kV21);
    // Start -1 with Length 4 and D = 1: image blocks 1 .. 3.
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 64), (Ranges{{1, 3}, {21, 25}}));
}

TEST(MpfVariants, PositionMarkMapCountsBytesOrWords)
{
    for (uint32_t id : {kV21, kL300}) {
        SCOPED_TRACE(id);
        SchemeHarness h;
        h.Host().Set("QMP Max Partitions", 1);
        h.Host().Set("QMP Data Offset", 0);
        h.Host().Set("BB Mark position", 10);
        mpftest::SetParts(h.Host(), {{0, 9, 5}}, "QMP Partition", 0, 1);
        BadBlockMgr* s = h.Build(id);
        EXPECT_EQ(mpftest::MarkCodes(s), mpftest::Codes(64, {{0, 1}, {id == kV21 ? 5u : 10u, 1}}));
    }
    SchemeHarness h(SchemeGeometry::Page(512, 16, 8));
    h.Host().Set("QMP Max Partitions", 1);
    h.Host().Set("QMP Data Offset", 0);
    mpftest::SetParts(h.Host(), {{0, 9, 5}}, "QMP Partition", 0, 1);
    EXPECT_EQ(mpftest::MarkCodes(h.Build(kV21)), mpftest::Codes(64, {{5, 3}}));
}

TEST(MpfVariants, L300ReportsABadBlock7OncePerLaterPartition)
{
    SchemeHarness h;
    h.Host().Set("QMP Max Partitions", 4);
    h.Host().Set("QMP Data Offset", 0);
    mpftest::SetParts(h.Host(), {{0, 9, 9}, {10, 19, 8}, {20, 29, 8}, {30, 39, 8}}, "QMP Partition", 0, 4);
    h.Build(kL300);
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {7}}));
    EXPECT_EQ(std::count(h.Host().evtlog.begin(), h.Host().evtlog.end(), "Block#7 is bad on DUT1 \n"), 3);
    ASSERT_EQ(h.Host().fail_reports.size(), 3u);
    EXPECT_EQ(h.Host().fail_reports[2], (testsupport::FailReport{6, 8, 0, 1, true}));
    EXPECT_EQ(h.Translate(7), (Dev{{7, 7, 7, kNone}}));
    EXPECT_EQ(h.Translate(9), (Dev{{kNone, kNone, kNone, kNone}}));
}

TEST(MpfVariants, SecondInitializeReplacesTheCountedTable)
{
    SchemeHarness h;
    h.Host().Set("QMP Max Partitions", 3);
    h.Host().Set("QMP Data Offset", 0);
    mpftest::SetParts(h.Host(), {{0, 9, 5}, {10, 19, 5}, {20, 29, 5}}, "QMP Partition", 0, 3);
    BadBlockMgr* s = h.Build(kV21);
    h.Host().Set("QMP Max Partitions", 1);
    s->Initialize();
    h.PowerUp({{}});
    EXPECT_EQ(h.Translate(10), (Dev{{kNone, kNone, kNone, kNone}}));
    dbgcon::Clear();
    h.Destroy();
    EXPECT_NE(dbgcon::Contents().find("BBMgr_QualcommMPF_21: dtor\n"), std::string::npos);
    EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
}

}   // namespace
