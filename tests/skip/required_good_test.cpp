// "Skip_Inventec" (ID 88) and "Skip with Required Good Blocks" (ID 94): a
// bad block in the required area refuses its socket when it is reported.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

TEST(RequiredGoodArea, ABadBlockInTheAreaIsRefusedAtReportTime)
{
    struct Case {
        const char* what;
        uint32_t id;
        uint32_t bad;
        bool refused;
    } cases[] = {
        {"Inventec, block 9", 88, 9, true},  {"Inventec, block 10", 88, 10, false},
        {"RGB, block 103", 94, 103, true},   {"RGB, block 104", 94, 104, false},
        {"RGB, block 99", 94, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g = SchemeGeometry::Device();
        SchemeHarness h(g);
        h.Host().Set("Required good block area: Start block", 100);
        h.Host().Set("Required good block area: Number of blocks", 4);
        h.Build(c.id);
        h.Host().evtlog.clear();
        EXPECT_FALSE(h.PowerUp({{c.bad}}));
        if (c.refused) {
            ASSERT_EQ(h.Host().fail_reports.size(), 1u);
            EXPECT_EQ(h.Host().fail_reports[0], (FailReport{6, 0x1, (uint64_t(c.bad) << 12) + 0x800, 0, true}));
            // Not listed, not counted.
            EXPECT_EQ(h.Host().evtlog[0], "Skt4 bad blocks= < 0>");
            EXPECT_EQ(h.Translate(c.bad)[0], c.bad);
        } else {
            EXPECT_TRUE(h.Host().fail_reports.empty());
            EXPECT_EQ(h.Translate(c.bad)[0], c.bad + 1);
        }
    }
}

TEST(RequiredGoodArea, TheHostsStopEndsTheScan)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(88);
    h.Host().fail_answer_default = false;
    h.PowerUp({{3}});
    ASSERT_EQ(h.report_results.size(), 1u);
    EXPECT_EQ(h.report_results[0], 1);
}

TEST(RequiredGoodArea, BlockZeroStillFailsThroughTheBaseCheck)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Host().Set("Required good block area: Start block", 100);
    h.Host().Set("Required good block area: Number of blocks", 4);
    h.Build(94);
    EXPECT_FALSE(h.PowerUp({{}, {0}}));
    EXPECT_EQ(h.Host().evtlog.back(), "Block 0 is bad on Skt3");
}

TEST(RequiredGoodArea, SetUp)
{
    struct Case {
        const char* what;
        uint32_t id;
        SchemeGeometry g;
        std::map<std::string, uint32_t> settings;
        const char* refused;
    } cases[] = {
        {"this device: 64 spare bytes", 88, SchemeGeometry(), {}, nullptr},
        {"8-bit large page", 88, SchemeGeometry::Page(2048, 64, 8), {}, nullptr},
        {"small page", 88, SchemeGeometry::Page(512, 16, 8), {}, "Only Large page devices supportted by this BBM now"},
        {"RGB: both settings", 94, SchemeGeometry(),
         {{"Required good block area: Start block", 1}, {"Required good block area: Number of blocks", 2}}, nullptr},
        {"RGB: no start", 94, SchemeGeometry(), {{"Required good block area: Number of blocks", 2}},
         "Missed Special Feature 'Required good block area: Start block'"},
        {"RGB: no count", 94, SchemeGeometry(), {{"Required good block area: Start block", 1}},
         "Missed Special Feature 'Required good block area: Number of blocks'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        for (const auto& kv : c.settings)
            h.Host().Set(kv.first, kv.second);
        HostFault f = CatchHostFault([&] { h.Build(c.id); });
        if (c.refused) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, c.refused);
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
            EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 0);
        }
    }
}

}  // namespace
