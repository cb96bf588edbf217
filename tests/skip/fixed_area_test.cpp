// The fixed-area and block-0 schemes (IDs 203, 209, 254).
#include <gtest/gtest.h>

#include <string>

#include "SkipTestSupport.h"
#include "dbgcon.h"

using namespace skiptest;

namespace {

const uint32_t kPhoenix = 203;

TEST(PhoenixSkipType, FileSystemLengthSelectsTheProgrammedBlocks)
{
    struct Case {
        const char* what;
        bool set;
        uint32_t length;
        uint32_t last_selected;   // 0: refused
    } cases[] = {
        {"default: every block but the worst case", false, 0, 4011},
        {"4080 blocks", true, 4080, 4083},
        {"the whole file-system area", true, 4088, 4091},
        {"past the device", true, 4089, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SchemeGeometry::Device());
        if (c.set)
            h.Host().Set("Phoenix FileSystem Partition Length", c.length);
        HostFault f = CatchHostFault([&] { h.Build(kPhoenix); });
        if (c.last_selected == 0) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, "Invalid setting for \"Phoenix FileSystem Partition Length\"");
            continue;
        }
        ASSERT_EQ(f.code, 0u) << f.what();
        EXPECT_TRUE(h.Host().Selected(1, 0));
        EXPECT_TRUE(h.Host().Selected(1, c.last_selected));
        EXPECT_FALSE(h.Host().Selected(1, c.last_selected + 1));
        EXPECT_FALSE(h.Host().Selected(1, 4095));
        EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4096u);
        EXPECT_TRUE(skiptest::Logged(h.Host(), "Warning: Mixed style for 16bit device has not been implemented yet. "
                                               "Only support remapping function under 16bit mode.\n"));
    }
}

TEST(PhoenixSkipType, EachAreaSkipsOnItsOwn)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kPhoenix);
    EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {8, 9}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
    EXPECT_EQ(h.Translate(2), (Dev{{4, 2, 2, 2}}));
    EXPECT_EQ(h.Translate(3), (Dev{{5, 3, 3, 3}}));
    EXPECT_EQ(h.Translate(4), (Dev{{8, 8, 10, 8}}));
    EXPECT_EQ(h.Translate(100), (Dev{{104, 104, 106, 104}}));
}

TEST(PhoenixSkipType, AnAreaWithTooManyBadBlocksRefusesTheSocket)
{
    struct Case {
        const char* what;
        bool set;
        uint32_t length;
        std::vector<uint32_t> bad;
        const char* text;   // nullptr: not refused
    } cases[] = {
        {"five in the boot area", false, 0, {1, 2, 3, 4, 5}, "Not enough blocks in partition 0 on skt 3 \n"},
        {"four in the boot area", false, 0, {1, 2, 3, 4}, nullptr},
        {"slack 8: nine in the file-system area", true, 4080, BlockRun(100, 9),
         "Not enough blocks in partition 1 on skt 3 \n"},
        {"slack 8: eight in the file-system area", true, 4080, BlockRun(100, 8), nullptr},
        {"slack 28 and a maximum of 80: 29 would run past the device", true, 4060, BlockRun(100, 29),
         "Not enough blocks in partition 1 on skt 3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SchemeGeometry::Device());
        if (c.set)
            h.Host().Set("Phoenix FileSystem Partition Length", c.length);
        h.Build(kPhoenix);
        h.Host().evtlog.clear();
        // The host's answer is not used: the job goes on.
        h.Host().fail_answer_default = false;
        EXPECT_FALSE(h.PowerUp({{}, c.bad}));
        if (!c.text) {
            EXPECT_TRUE(h.Host().fail_reports.empty());
            continue;
        }
        EXPECT_TRUE(skiptest::Logged(h.Host(), c.text));
        ASSERT_TRUE(OneRefusal(h.Host(), 0x2u));
    }
}

TEST(PhoenixSkipType, AnImageBlockPlacedNowhereIsNeverAddressed)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kPhoenix);
    h.PowerUp({{}, {1, 2, 3, 4, 5}});   // image block 3 finds no good block in the boot area
    HostFault f = CatchHostFault([&] { h.Translate(3); });
    EXPECT_EQ(f.code, 40u);
    // Once the host has taken the refused socket out, the others go on.
    h.SetActiveSockets(0xD);
    Dev d{};
    f = CatchHostFault([&] { d = h.Translate(3); });
    EXPECT_EQ(f.code, 0u) << f.what();
    EXPECT_EQ(d[0], 3u);
    EXPECT_EQ(d[1], 0xFFFFFFFFu);
}

TEST(Block0Only, EveryBlockButBlockZeroLeavesTheJob)
{
    SchemeGeometry g = SchemeGeometry::Device();
    SchemeHarness h(g);
    dbgcon::Clear();
    BadBlockMgr* s = h.Build(209);
    EXPECT_NE(dbgcon::Contents().find("BBMgr_Block0OnlyType: construct\n"), std::string::npos);
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
    EXPECT_TRUE(h.Host().Selected(1, 0));
    for (uint32_t b : {1u, 2u, 4094u, 4095u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_EQ(h.Host().commits, 1);
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
    EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
}

TEST(SkipWithCheckImageECC, BlockZeroStaysOnDeviceBlockZero)
{
    SchemeHarness h(SchemeGeometry::Device());
    BadBlockMgr* s = h.Build(254);
    EXPECT_EQ(s->NeedBBMStyleErase(), 1);
    EXPECT_EQ(s->NumBlocksProgGet(), 4016u);
    EXPECT_FALSE(h.PowerUp({{0}, {5}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
    EXPECT_EQ(h.Translate(1), (Dev{{2, 1, 1, 1}}));
    EXPECT_EQ(h.Translate(5), (Dev{{6, 6, 5, 5}}));
}

TEST(SkipWithCheckImageECC, RefusalsWithoutTheBlockZeroTest)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;
        const char* text;
    } cases[] = {
        {"too many", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "To many bad blocks on Skt3, need:10 blocks"},
        {"block 0 in the required area is allowed", {0}, nullptr},
        {"another block of the required area", {0, 3}, "Bad block in Required good block area on Skt3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g;
        SchemeHarness h(g);
        h.Host().Set("Required good block area: Start block", 0);
        h.Host().Set("Required good block area: Number of blocks", 4);
        h.Build(254);
        h.Host().evtlog.clear();
        EXPECT_FALSE(h.PowerUp({{}, c.bad}));
        if (!c.text) {
            EXPECT_TRUE(h.Host().fail_reports.empty());
            continue;
        }
        EXPECT_EQ(h.Host().evtlog.back(), c.text);
        ASSERT_TRUE(OneRefusal(h.Host(), 0x2u));
    }
}

}  // namespace
