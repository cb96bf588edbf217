// "BBM_ReadBack" (ID 140): its window of device blocks, the pages it leaves
// out, its mark map and its refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "SkipTestSupport.h"
#include "dbgcon.h"

using namespace skiptest;

namespace {

const uint32_t kReadBack = 140;

TEST(ReadBack, WindowFromTheSettings)
{
    struct Case {
        const char* what;
        uint32_t img_blocks;
        std::map<std::string, uint32_t> settings;
        uint32_t prog;
        const char* only_line;
        const char* where_line;
    } cases[] = {
        {"no settings: every block in place", 64, {}, 64,
         "Only blocks #0th ~ #63th of the chip will be read and other location of the image file is meaningless\n",
         "#0th ~ #63th blocks of the chip will located at the same location of the image file.\n"},
        {"moved from 10 to the end", 64, {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10}}, 54,
         "Only blocks #10th ~ #63th of the chip will be read and other location of the image file is meaningless\n",
         "#10th ~ #63th blocks of the chip will located from 0th ~ #53th blocks of the image file.\n"},
        {"in place from 10, 20 blocks", 64, {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 20}},
         64, "Only blocks #10th ~ #29th of the chip will be read and other location of the image file is meaningless\n",
         "#10th ~ #29th blocks of the chip will located at the same location of the image file.\n"},
        {"moved count larger than the image is cut to the image", 32,
         {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Total Read Blocks", 50}}, 32,
         "Only blocks #0th ~ #31th of the chip will be read and other location of the image file is meaningless\n",
         "#0th ~ #31th blocks of the chip will located from 0th ~ #31th blocks of the image file.\n"},
        {"a start at the bound falls back to 0", 64, {{"BBM RB: Read Chip Blocks From", 64}}, 64,
         "Only blocks #0th ~ #63th of the chip will be read and other location of the image file is meaningless\n",
         "#0th ~ #63th blocks of the chip will located at the same location of the image file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g;
        g.img_blocks = c.img_blocks;
        SchemeHarness h(g);
        for (const auto& kv : c.settings)
            h.Host().Set(kv.first, kv.second);
        BadBlockMgr* s = h.Build(kReadBack);
        EXPECT_EQ(s->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s->NumBlocksReadGet(), c.prog);
        EXPECT_TRUE(skiptest::Logged(h.Host(), c.only_line));
        EXPECT_TRUE(skiptest::Logged(h.Host(), c.where_line));
    }
}

TEST(ReadBack, TheWarningFrameComesFirst)
{
    SchemeHarness h;
    h.Build(kReadBack);
    ASSERT_GE(h.Host().evtlog.size(), 7u);
    EXPECT_EQ(h.Host().evtlog[1], "BBMgr_ReadBack::Initialize()\n");   // [0]: the scheme's name
    EXPECT_EQ(h.Host().evtlog[2], "\n" + std::string(58, '!') + "\n");
    EXPECT_EQ(h.Host().evtlog[7], std::string(58, '!') + "\n\n");
}

// Socket index 1 has block 15 bad; the window is device blocks 10..29.
TEST(ReadBack, BlocksOutsideTheWindowOrBadOnAnySocketGiveNoData)
{
    struct Case {
        const char* what;
        bool read_bad;
        uint32_t block;
        bool data;
        Dev dev;
        const char* debug;
    } cases[] = {
        {"inside the window", false, 10, true, {{10, 10, 10, 10}}, ""},
        {"below the window", false, 9, false, {{9, 9, 9, 9}}, "PageDataGetRead Block #9 over range A\n"},
        {"past the window", false, 30, false, {{30, 30, 30, 30}}, "PageDataGetRead Block #30 over range A\n"},
        {"bad on one socket: left out on all", false, 15, false, {{15, 0, 15, 15}},
         "PageDataGetRead Bad block at dut #1, block #15\n"},
        {"bad blocks read too", true, 15, true, {{15, 15, 15, 15}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        h.Host().Set("BBM RB: Read Chip Blocks From", 10);
        h.Host().Set("BBM RB: Total Read Blocks", 20);
        if (c.read_bad)
            h.Host().Set("BBM RB: Read Bad Blocks", 1);
        BadBlockMgr* s = h.Build(kReadBack);
        EXPECT_FALSE(h.PowerUp({{}, {15}}));
        ImagePageInfo win = h.Window(0, 32);
        EXPECT_EQ(h.Translate(c.block), c.dev);
        dbgcon::Clear();
        uint8_t* read = reinterpret_cast<uint8_t*>(1);
        s->PageDataGetRead(c.block, 0, read, win);
        auto pd = h.Page(c.block, 0, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
        const uint8_t* want = c.data ? skiptest::WindowPage(win, h.Geometry(), c.block, 0) : nullptr;
        EXPECT_EQ(read, want);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(pd.data[k], want);
        if (c.debug[0]) {
            EXPECT_NE(dbgcon::Contents().find(c.debug), std::string::npos) << dbgcon::Contents();
        }
        // No page but page 0 writes the line.
        dbgcon::Clear();
        s->PageDataGetRead(c.block, 1, read, win);
        EXPECT_EQ(dbgcon::Contents().find("PageDataGetRead"), std::string::npos);
    }
}

TEST(ReadBack, MovedBlocksComeFromTheWindowStart)
{
    SchemeHarness h;
    h.Host().Set("BBM RB: Move Read Blocks", 1);
    h.Host().Set("BBM RB: Read Chip Blocks From", 10);
    BadBlockMgr* s = h.Build(kReadBack);
    EXPECT_FALSE(h.PowerUp({{12}}));
    ImagePageInfo win = h.Window(0, 60);
    EXPECT_EQ(h.Translate(0), (Dev{{10, 10, 10, 10}}));
    EXPECT_EQ(h.Translate(2), (Dev{{0, 12, 12, 12}}));
    uint8_t* read = nullptr;
    s->PageDataGetRead(3, 1, read, win);
    EXPECT_EQ(read, skiptest::WindowPage(win, h.Geometry(), 3, 1));
    s->PageDataGetRead(2, 1, read, win);
    EXPECT_EQ(read, nullptr);   // device block 12 is bad on socket index 0
    s->PageDataGetRead(54, 0, read, win);
    EXPECT_EQ(read, nullptr);   // past the 54 blocks of the window
}

TEST(ReadBack, NeverRefusesASocket)
{
    SchemeHarness h;
    h.Build(kReadBack);
    EXPECT_FALSE(h.PowerUp({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
}

TEST(ReadBack, MarkMapFromTheSettings)
{
    SchemeHarness h;
    h.Host().Set("BBM RB: BB Mark Style", 3);
    h.Host().Set("BBM RB: BB Mark Location", 5);
    BadBlockMgr* s = h.Build(kReadBack);
    ASSERT_TRUE(s->HasSpecialBBmark());
    const uint16_t* m = s->GetSpecialBBmark();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(m[i], 0) << i;
    EXPECT_EQ(m[5], 3);
    for (int i = 6; i <= 32; i++)
        EXPECT_EQ(m[i], 15) << i;
    EXPECT_TRUE(skiptest::Logged(h.Host(), "BB mark located at #5th of spare area, style is 0x3\n"));
}

TEST(ReadBack, MarkSettingsThatCannotNameAMarkAreRefused)
{
    struct Case {
        const char* what;
        std::map<std::string, uint32_t> settings;
        const char* text;   // nullptr: accepted, default scan
    } cases[] = {
        {"style 0: the default scan", {{"BBM RB: BB Mark Style", 0}}, nullptr},
        {"location missing", {{"BBM RB: BB Mark Style", 1}}, "'BBM RB: BB Mark Location' missed"},
        {"location past the spare words", {{"BBM RB: BB Mark Style", 1}, {"BBM RB: BB Mark Location", 32}},
         "'BBM RB: BB Mark Location' has bad value"},
        {"style 7 names no mark", {{"BBM RB: BB Mark Style", 7}, {"BBM RB: BB Mark Location", 0}},
         "'BBM RB: BB Mark Style' has bad value"},
        {"style 15 ends the map at once", {{"BBM RB: BB Mark Style", 15}, {"BBM RB: BB Mark Location", 0}},
         "'BBM RB: BB Mark Style' has bad value"},
        {"style 6 at the last spare word", {{"BBM RB: BB Mark Style", 6}, {"BBM RB: BB Mark Location", 31}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        for (const auto& kv : c.settings)
            h.Host().Set(kv.first, kv.second);
        HostFault f = CatchHostFault([&] { h.Build(kReadBack); });
        if (c.text) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, c.text);
            EXPECT_FALSE(h.Scheme()->HasSpecialBBmark());
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
        }
    }
}

}  // namespace
