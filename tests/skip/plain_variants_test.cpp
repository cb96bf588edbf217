// The plain and private-area skip variants (IDs 107, 23, 192, 251, 150, 146).
#include <gtest/gtest.h>

#include <string>

#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

TEST(PlainSkipVariants, PlaceAndRefuseAsTheWholeDeviceSkip)
{
    for (uint32_t id : {23u, 192u, 251u, 150u, 146u}) {
        SCOPED_TRACE(id);
        SchemeGeometry g = SchemeGeometry::Device();
        g.img_blocks = 100;
        g.blk_bad_max = 20;
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(id);
        EXPECT_EQ(s->NumBlocksProgGet(), 100u);
        EXPECT_EQ(s->NumBlocksReadGet(), 100u);
        EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {50}}));
        EXPECT_TRUE(h.Host().fail_reports.empty());
        EXPECT_EQ(h.Translate(2), (Dev{{4, 2, 2, 2}}));
        EXPECT_EQ(h.Translate(99), (Dev{{101, 99, 100, 99}}));
        h.Host().evtlog.clear();
        EXPECT_FALSE(h.PowerUp({{}, {0}}));
        EXPECT_TRUE(skiptest::Logged(h.Host(), "Block 0 is bad on Skt3"));
        EXPECT_EQ(h.Host().fail_reports.at(0).skt_mask, 0x2u);
    }
}

TEST(SkipPrivateArea, SettingAndPageSize)
{
    struct Case {
        const char* what;
        SchemeGeometry g;
        bool set;
        uint32_t blocks;
        const char* refused;   // nullptr: accepted
        uint32_t prog;
    } cases[] = {
        {"the largest area", SchemeGeometry::Device(), true, 4016, nullptr, 4016},
        {"one block too many", SchemeGeometry::Device(), true, 4017,
         "the value of 'Blocks of Private Area' is over range!", 0},
        {"missing", SchemeGeometry::Device(), false, 0, "Missed Special Feature 'Blocks of Private Area'", 0},
        {"this device: 32 spare words are 64 spare bytes", SchemeGeometry(), true, 10, nullptr, 10},
        {"8-bit large page", SchemeGeometry::Page(2048, 64, 8), true, 10, nullptr, 10},
        {"8-bit small page", SchemeGeometry::Page(512, 16, 8), true, 10,
         "Only Large page devices supportted by this BBM now", 0},
        {"16-bit page with 128 spare bytes", SchemeGeometry::Page(2048, 64, 16), true, 10,
         "Only Large page devices supportted by this BBM now", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        if (c.set)
            h.Host().Set("Blocks of Private Area", c.blocks);
        HostFault f = CatchHostFault([&] { h.Build(107); });
        if (c.refused) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, c.refused);
            continue;
        }
        ASSERT_EQ(f.code, 0u) << f.what();
        EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), c.prog);
    }
}

TEST(SkipPrivateArea, PageSizeIsRefusedBeforeTheSettingIsRead)
{
    SchemeHarness h(SchemeGeometry::Page(512, 16, 8));
    h.Host().Set("Blocks of Private Area", 10);
    CatchHostFault([&] { h.Build(107); });
    for (const std::string& l : h.Host().lookups)
        EXPECT_NE(l, "Blocks of Private Area");
}

TEST(SkipPrivateArea, TheAreaBoundsTheImageNotThePlacement)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.img_blocks = 200;
    SchemeHarness h(g);
    h.Host().Set("Blocks of Private Area", 100);
    BadBlockMgr* s = h.Build(107);
    EXPECT_EQ(s->NumBlocksProgGet(), 100u);
    h.PowerUp({{10}});
    EXPECT_EQ(h.Translate(99)[0], 100u);
}

TEST(MagellanNavSkip, MarkMapBySpareByteFive)
{
    struct Case {
        const char* what;
        SchemeGeometry g;
        bool map;
    } cases[] = {
        {"8-bit device: spare byte 5", SchemeGeometry::Page(2048, 64, 8), true},
        {"16-bit device: the engine's own marks", SchemeGeometry(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        BadBlockMgr* s = h.Build(150);
        ASSERT_EQ(s->HasSpecialBBmark() != 0, c.map);
        if (!c.map) {
            EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
            EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
            continue;
        }
        const uint16_t* m = s->GetSpecialBBmark();
        for (int i = 0; i < 63; i++)
            EXPECT_EQ(m[i], i == 5 ? 3 : 0) << i;
        EXPECT_EQ(m[63], 15);
        h.Destroy();
        EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
    }
}

TEST(EMPSDKR2A, MarkMapOfThreePositions)
{
    for (SchemeGeometry g : {SchemeGeometry(), SchemeGeometry::Page(2048, 64, 8)}) {
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(146);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const uint16_t* m = s->GetSpecialBBmark();
        const uint16_t want[] = {3, 3, 0, 0, 0, 3, 15};
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(m[i], want[i]) << i;
        // Its map goes back to the host with the scheme.
        h.Destroy();
        EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
    }
}

TEST(EMPSDKR2A, BlocksZeroAndOneMustBeGood)
{
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> bad;
        std::vector<std::string> log;
        std::vector<FailReport> reports;
    } cases[] = {
        {"block 1 bad on socket index 2", {{}, {}, {1}}, {"\tIFBS block of DUT3\tis bad\n"}, {{6, 0x4, 0, 0, true}}},
        {"block 0 bad on socket index 0: the base and the MBBS refusal",
         {{0}},
         {"Block 0 is bad on Skt4", "\tMBBS block of DUT1\tis bad\n"},
         {{6, 0x1, 0, 1, true}, {6, 0x1, 0, 0, true}}},
        {"block 2 bad", {{2}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        h.Build(146);
        h.Host().evtlog.clear();
        EXPECT_FALSE(h.PowerUp(c.bad));
        std::vector<std::string> log;
        for (const std::string& l : h.Host().evtlog)
            if (l.rfind("Skt", 0) != 0)
                log.push_back(l);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(h.Host().fail_reports, c.reports);
    }
}

TEST(EMPSDKR2A, TheHostsStopEndsTheJob)
{
    SchemeHarness h;
    h.Build(146);
    h.Host().fail_answer_default = false;
    EXPECT_TRUE(h.PowerUp({{1}}));
}

}  // namespace
