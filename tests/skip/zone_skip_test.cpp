// "1000 Logical Block Skip" (ID 21) and "1000 Logical Block Skip 2.0" (ID 54):
// 1000 image blocks a zone of 1024, each zone skipping its own bad blocks.
#include <gtest/gtest.h>

#include <string>

#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

const uint32_t kZone = 21;
const uint32_t kZone2 = 54;

TEST(ZoneSkip, PlacementInsideEachZone)
{
    struct Case {
        uint32_t img;
        uint32_t dev21, dev54;
    } cases[] = {
        {3, 4, 4}, {999, 1000, 1000}, {1000, 1001, 1024}, {1001, 1024, 1025}, {1006, 1029, 1031}, {1007, 1031, 1032},
    };
    for (uint32_t id : {kZone, kZone2}) {
        SchemeHarness h(SchemeGeometry::Device());
        BadBlockMgr* s = h.Build(id);
        EXPECT_EQ(s->NumBlocksProgGet(), id == kZone ? 4001u : 4000u);
        EXPECT_EQ(s->NumBlocksReadGet(), id == kZone ? 4001u : 4000u);
        EXPECT_FALSE(h.PowerUp({{3, 1030}, {1023}}));
        for (const Case& c : cases)
            EXPECT_EQ(h.Translate(c.img)[0], id == kZone ? c.dev21 : c.dev54) << id << " image " << c.img;
        // A bad block 1023 moves nothing of the next zone.
        EXPECT_EQ(h.Translate(id == kZone ? 1001 : 1000)[1], 1024u);
    }
}

TEST(ZoneSkip, ZonesWithTooManyBadBlocks)
{
    struct Case {
        const char* what;
        uint32_t id;
        uint32_t bad_max;
        std::vector<uint32_t> bad;   // socket index 0
        const char* text;            // nullptr: not refused
    } cases[] = {
        {"23 in zone 2", kZone, 30, BlockRun(2048, 23), "Too many bad blocks in DUT1 (Zone 2: 23 blks)"},
        {"22 in zone 2", kZone, 30, BlockRun(2048, 22), nullptr},
        {"23 in zone 0 and 30 in zone 3: one report, zone 0", kZone, 60, [] {
             std::vector<uint32_t> v = BlockRun(100, 23);
             std::vector<uint32_t> w = BlockRun(3100, 30);
             v.insert(v.end(), w.begin(), w.end());
             return v;
         }(), "Too many bad blocks in DUT1 (Zone 0: 23 blks)"},
        {"2.0: 25 in zone 1 spill into zone 2", kZone2, 30, BlockRun(1100, 25),
         "Too many bad blocks in DUT1 (Zone 1: 25 blks)"},
        {"2.0: 24 in zone 1 fit", kZone2, 30, BlockRun(1100, 24), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g = SchemeGeometry::Device();
        g.blk_bad_max = c.bad_max;
        SchemeHarness h(g);
        h.Build(c.id);
        EXPECT_FALSE(h.PowerUp({c.bad}));
        if (!c.text) {
            EXPECT_TRUE(h.Host().fail_reports.empty());
            continue;
        }
        EXPECT_EQ(h.Host().evtlog.back(), c.text);
        ASSERT_TRUE(OneRefusal(h.Host(), 0x1u));
    }
}

TEST(ZoneSkip, TwentyTwoInEveryZonePass)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 88;
    SchemeHarness h(g);
    h.Build(kZone);
    std::vector<uint32_t> bad;
    for (uint32_t z = 0; z < 4; z++)
        for (uint32_t b : BlockRun(1024 * z + 1, 22))
            bad.push_back(b);
    EXPECT_FALSE(h.PowerUp({bad}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    EXPECT_EQ(h.Translate(4000)[0], 3072u + 999 + 22);
}

// 4608 blocks: four whole zones and a tail of 512 blocks without reserve.
TEST(ZoneSkip, ABadBlockInTheTailRefusesOnlyItsSocket)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.dev_blocks = 4608;
    g.img_blocks = 4608;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kZone);
    EXPECT_EQ(s->NumBlocksProgGet(), 4513u);   // image blocks 4001 .. 4512 in blocks 4096 .. 4607
    EXPECT_FALSE(h.PowerUp({{}, {4200}}));
    ASSERT_TRUE(OneRefusal(h.Host(), 0x2u));
    EXPECT_EQ(h.Host().evtlog.back(), "Too many bad blocks in DUT2 (Zone 4: 1 blks)");
    Dev d{};
    HostFault f = CatchHostFault([&] { d = h.Translate(4512); });
    EXPECT_EQ(f.code, 0u) << f.what();
    EXPECT_EQ(d[0], 4607u);
}

TEST(ZoneSkip, SetUp)
{
    struct Case {
        const char* what;
        uint32_t id;
        SchemeGeometry g;
        bool set;
        uint32_t offset_setting;
        const char* refused;
        uint32_t mark_offset;
    } cases[] = {
        {"a device of 1000 blocks", kZone, SchemeGeometry::Device(), false, 0,
         "Device does not contain the correct number of blocks for this method", 0},
        {"2.0: a device of 1000 blocks", kZone2, SchemeGeometry::Device(), false, 0,
         "Device does not contain the correct number of blocks for this method", 0},
        {"marker offset 1 on a 2048-word page", kZone, SchemeGeometry::Page(2048, 64, 16), true, 1, nullptr, 53},
        {"marker offset 1 on this device", kZone, SchemeGeometry::Device(), true, 1,
         "Invalid setting for \"BB Marker Offset\"", 0},
        {"marker offset 2: no effect", kZone, SchemeGeometry::Device(), true, 2, nullptr, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refused && c.refused[0] == 'D')
            c.g.dev_blocks = 1000;
        else
            c.g.dev_blocks = 4096;
        SchemeHarness h(c.g);
        if (c.set)
            h.Host().Set("Bad Block Marker Offset", c.offset_setting);
        HostFault f = CatchHostFault([&] { h.Build(c.id); });
        if (c.refused) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, c.refused);
            continue;
        }
        ASSERT_EQ(f.code, 0u) << f.what();
        EXPECT_EQ(h.MarkOffset(), c.mark_offset);
    }
}

}  // namespace
