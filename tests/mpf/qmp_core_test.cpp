// "Qualcomm Multiple Partition style" (ID 26) through the scheme harness: the
// partition table's checks, the selection, the skip maps, the reports, the
// pages and the mark map.
#include <gtest/gtest.h>

#include <string>

#include "MpfTestSupport.h"

using namespace mpftest;

namespace {

const uint32_t kCore = 26;

TEST(QmpCore, OnePartitionProgramsItsDataAndSkipsBadBlocksInside)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    BadBlockMgr* s = h.Build(kCore);
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 89}}));
    EXPECT_EQ(h.Host().commits, 16);
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(s->NumBlocksReadGet(), 4096u);

    EXPECT_FALSE(h.PowerUp({{3, 5}}));
    const uint32_t want[] = {0, 1, 2, 4, 6, 7, 8};
    for (uint32_t k = 0; k < 7; k++)
        EXPECT_EQ(h.Translate(k), (Dev{{want[k], k, k, k}})) << k;
    EXPECT_EQ(h.Translate(89)[0], 91u);
    // The reserve maps onward: logical 90..99 on 92..101.
    EXPECT_EQ(h.Translate(90), (Dev{{92, 90, 90, 90}}));
    EXPECT_EQ(h.Translate(99), (Dev{{101, 99, 99, 99}}));
    // Outside every partition: no device block on any socket.
    EXPECT_EQ(h.Translate(100), (Dev{{kNone, kNone, kNone, kNone}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
}

TEST(QmpCore, BadBlocksAtStartAndEndCountButNotThoseBelow)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 9, 5}, {10, 19, 8}});
    h.Build(kCore);
    // Socket index 1: 9 ends partition 0, 10 starts partition 1.
    EXPECT_FALSE(h.PowerUp({{}, {9, 10, 12}}));
    EXPECT_EQ(h.Translate(4)[1], 4u);
    EXPECT_EQ(h.Translate(10)[1], 11u);   // block 9 below Start is not skipped
    EXPECT_EQ(h.Translate(11)[1], 13u);
    EXPECT_TRUE(h.Host().fail_reports.empty());
    // One more at End exceeds partition 1's reserve of 2.
    EXPECT_FALSE(h.PowerUp({{}, {9, 10, 12, 19}}));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_TRUE(mpftest::Logged(h.Host(), "Not enough blocks in partition 1 on SKT 3 \n"));
}

TEST(QmpCore, ShortPartitionIsReportedAndStillMapped)
{
    for (bool go_on : {true, false}) {
        SCOPED_TRACE(go_on);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), {{0, 99, 90}});
        h.Build(kCore);
        h.Host().fail_answer_default = go_on;
        std::vector<uint32_t> bad;
        for (uint32_t b = 10; b < 21; b++)
            bad.push_back(b);
        // The answer "stop" ends the power-up.
        EXPECT_EQ(h.PowerUp({bad}), !go_on);
        ASSERT_EQ(h.Host().fail_reports.size(), 1u);
        EXPECT_EQ(h.Host().fail_reports[0], (testsupport::FailReport{6, 1, 0, 1, go_on}));
        EXPECT_TRUE(mpftest::Logged(h.Host(), "Not enough blocks in partition 0 on SKT 4 \n"));
        EXPECT_EQ(h.Translate(89)[0], 100u);
    }
}

TEST(QmpCore, SixteenPartitionsDeselectGapsAndTheTail)
{
    for (uint32_t last_length : {256u, 200u}) {
        SCOPED_TRACE(last_length);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), mpftest::SixteenParts(last_length));
        h.Build(kCore);
        EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096),
                  mpftest::SixteenPartsSelection({3840, 3840 + last_length - 1}));
    }
}

TEST(QmpCore, EndOutsideTheDevicePassesSetUpAndStopsThePowerUp)
{
    for (uint32_t end : {4096u, kNone}) {
        SCOPED_TRACE(end);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), {{0, end, 90}});
        h.Build(kCore);
        HostFault f = CatchHostFault([&] { h.PowerUp({{}}); });
        EXPECT_EQ(f.code, 32u);
        EXPECT_EQ(f.text, "assert failed: endPart<m_dev_blocks");
    }
}

TEST(QmpCore, SetUpRefusesBrokenTables)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        const char* text;
    } cases[] = {
        {"End past the device", {{0, 4097, 10}}, "Partition End Address exceeds device size."},
        {"Start below -1", {{0, 99, 10}, {-2, 199, 10}}, "Partition 1 Start Address is below -1."},
        {"Length above the size", {{0, 99, 101}}, "Partition 0 data does not fit the partition."},
        {"data past the device", {{4000, kNone, 100}}, "Partition 0 data exceeds device size."},
        {"overlapping data", {{0, 99, 90}, {50, 199, 10}}, "Partition 1 overlaps or precedes partition 0."},
        {"inside the reserve", {{0, 99, 90}, {95, 199, 10}}, "Partition 1 overlaps or precedes partition 0."},
        {"out of order", {{100, 199, 10}, {0, 99, 10}}, "Partition 1 overlaps or precedes partition 0."},
        {"used after unused",
         {{0, 99, 10}, {-1, kNone, 0}, {200, 299, 10}},
         "Partition 2 is used after an unused partition."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), c.parts);
        HostFault f = CatchHostFault([&] { h.Build(kCore); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    h.Host().Unset("QMP Partition 7 Length");
    HostFault f = CatchHostFault([&] { h.Build(kCore); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Missing parameter: QMP Partition 7 Length");
}

TEST(QmpCore, HostMemoryRefusedIsNamed)
{
    struct Case {
        int call;   // the n-th MemAlloc of Initialize
        const char* text;
    } cases[] = {
        {0, "Not enough memory for the scheme's block map"},
        {3, "Not enough memory for the scheme's block map"},
        {4, "Not enough memory for SpecialBBmarkMap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), {{0, 99, 90}});
        h.Host().mem_fail_at = c.call;
        HostFault f = CatchHostFault([&] { h.Build(kCore); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

TEST(QmpCore, SecondInitializeKeepsMapsAndMarkMap)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    BadBlockMgr* s = h.Build(kCore);
    const uint16_t* marks = s->GetSpecialBBmark();
    int calls = h.Host().mem_calls;
    h.Host().lookups.clear();
    mpftest::SetParts(h.Host(), {{0, 99, 80}});
    s->Initialize();
    EXPECT_EQ(h.Host().mem_calls, calls);
    EXPECT_EQ(s->GetSpecialBBmark(), marks);
    EXPECT_EQ(std::count(h.Host().lookups.begin(), h.Host().lookups.end(), "Special BB Mark Valid"), 0);
    EXPECT_FALSE(h.Host().Selected(1, 85));
    h.Destroy();
    EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
}

TEST(QmpCore, SocketsWithoutADeviceBlockGetNoPageAndReadNothing)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 4095, 4090}});
    BadBlockMgr* s = h.Build(kCore);
    // Socket index 2 runs short: its last data blocks point past the device.
    std::vector<uint32_t> bad;
    for (uint32_t b = 100; b < 107; b++)
        bad.push_back(b);
    h.PowerUp({{}, {}, bad});
    ImagePageInfo win = h.Window(4089, 1);
    auto pd = h.Page(4089, 3, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_NE(pd.data[0], nullptr);
    EXPECT_EQ(pd.data[1], pd.data[0]);
    EXPECT_EQ(pd.data[2], nullptr);
    EXPECT_EQ(pd.data[3], pd.data[0]);
    uint8_t* read = reinterpret_cast<uint8_t*>(1);
    s->PageDataGetRead(4089, 3, read, win);
    EXPECT_EQ(read, nullptr);
    // Socket index 2 out of the job: the others' read goes on.
    h.SetActiveSockets(0xB);
    s->PageDataGetRead(4089, 3, read, win);
    EXPECT_EQ(read, pd.data[0]);
    // No partition at all holds a block: nothing is fetched.
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    s->Initialize();
    h.PowerUp({{}});
    pd = h.Page(4089, 0, win);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(pd.data[k], nullptr);
}

TEST(QmpCore, MarkMapByTheSettingsRule)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        uint32_t valid, offset, masks;
        std::vector<uint16_t> want;
    } cases[] = {
        {"x16 large page", SchemeGeometry::Page(1024, 32, 16), 0, 0, 0, mpftest::Codes(64, {{0, 1}})},
        {"x16 offset 2 low byte", SchemeGeometry::Page(1024, 32, 16), 1, 2, 1, mpftest::Codes(64, {{0, 3}, {2, 3}})},
        {"x16 offset 3 high byte", SchemeGeometry::Page(1024, 32, 16), 1, 3, 2, mpftest::Codes(64, {{0, 5}, {3, 5}})},
        {"x16 small page", SchemeGeometry::Page(256, 8, 16), 0, 0, 0, mpftest::Codes(16, {{0, 1}, {5, 1}})},
        {"x8 small page", SchemeGeometry::Page(512, 16, 8), 1, 11, 0, mpftest::Codes(16, {{0, 3}, {5, 3}, {11, 3}})},
        {"x8 large page", SchemeGeometry::Page(2048, 64, 8), 0, 0, 0, mpftest::Codes(64, {{0, 3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        mpftest::SetParts(h.Host(), {{0, 63, 50}});
        h.Host().Set("Special BB Mark Valid", c.valid);
        h.Host().Set("Bad Block Marker Offset", c.offset);
        h.Host().Set("Bad Block Mark Masks", c.masks);
        BadBlockMgr* s = h.Build(kCore);
        EXPECT_EQ(s->HasSpecialBBmark(), 1);
        EXPECT_EQ(mpftest::MarkCodes(s), c.want);
    }
    // An offset on the end entry or past it names no mark position.
    SchemeHarness h(SchemeGeometry::Page(1024, 32, 16));
    mpftest::SetParts(h.Host(), {{0, 63, 50}});
    h.Host().Set("Special BB Mark Valid", 1);
    h.Host().Set("Bad Block Marker Offset", 63);
    HostFault f = CatchHostFault([&] { h.Build(kCore); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Invalid setting for \"Bad Block Marker Offset\"");
}

}   // namespace
