// The Voicemate2 schemes through BadBlockMgr in the scheme harness: set-up
// refusals, the map of regions, the management page's room and address
// tables that point past the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

// 512 + 16 bytes a page, two pages a block: 1056-byte slots.
SchemeGeometry Geo(uint32_t blocks)
{
    SchemeGeometry g = SchemeGeometry::Page(512, 16, 8);
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.pages_per_blk = 2;
    g.blk_bad_max = 80;
    return g;
}
const uint32_t kSlot = 1056;

TEST(Voicemate2, SetupRefusals)
{
    struct Case {
        const char* name;
        uint32_t id, blocks, slots;
        int languages;   // -1: not set
        const char* text;
    } cases[] = {
        {"99 slots", 51, 2048, 99, -1,
         "Voicemate2: the work space holds 104544 bytes, the scheme needs 100 block slots of 1056 bytes"},
        {"zones reach the low regions", 51, 2036, 100, -1,
         "Voicemate2: a device of 2036 blocks cannot hold the zones above block 513"},
        {"language count missing", 65, 4096, 170, -1, "Missing parameter: Voicemate2 - language cnt"},
        {"language count 3", 65, 4096, 170, 3, "Parameter out of range: Voicemate2 - language cnt "},
        {"five languages, 169 slots", 65, 4096, 169, 5,
         "Voicemate2: the work space holds 178464 bytes, the scheme needs 170 block slots of 1056 bytes"},
        {"five languages on 2400 blocks", 65, 2400, 170, 5,
         "Voicemate2: a device of 2400 blocks cannot hold the zones above block 449"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(Geo(c.blocks));
        h.Host().work_space.assign(c.slots * kSlot, 0);
        if (c.languages >= 0)
            h.Host().Set("Voicemate2 - language cnt", static_cast<uint32_t>(c.languages));
        HostFault f = CatchHostFault([&] { h.Build(c.id); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    SchemeHarness h(Geo(2037));
    h.Host().work_space.assign(100 * kSlot, 0);
    EXPECT_NE(h.Build(51), nullptr);
}

// D = 2048: zones from 524, 922, 1320; the top region 1718..2047.
TEST(Voicemate2, RegionsSkipOnTheirOwn)
{
    SchemeHarness h(Geo(2048));
    h.Host().work_space.assign(100 * kSlot, 0);
    ASSERT_NE(h.Build(51), nullptr);
    EXPECT_FALSE(h.PowerUp({{66, 200, 2040}, {}, {}, {}}));
    struct Row {
        uint32_t img, dev0, dev1;
    } rows[] = {
        {0, 0, 0},        {64, 64, 64},     {65, 67, 65},     {66, 68, 66},     {77, 79, 77},
        {78, 80, 78},     {79, 81, 79},     {81, 83, 81},     {82, 192, 192},   {192, 192, 192},
        {193, 193, 193},  {199, 199, 199},  {200, 201, 200},  {448, 448, 448},  {524, 524, 524},
        {527, 527, 527},  {528, 528, 528},  {592, 592, 592},  {1718, 1718, 1718}, {2039, 2039, 2039}, {2040, 2041, 2040},
        {2046, 2047, 2046}, {2047, 2047, 2047},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.img);
        auto dev = h.Translate(r.img);
        EXPECT_EQ(dev[0], r.dev0);
        EXPECT_EQ(dev[1], r.dev1);
    }
}

TEST(Voicemate2, ErasedPagesOfSharedBlocksAreNotSent)
{
    SchemeHarness h(Geo(2048));
    h.Host().work_space.assign(100 * kSlot, 0);
    ASSERT_NE(h.Build(51), nullptr);
    EXPECT_FALSE(h.PowerUp({{2040}, {}, {}, {}}));
    ImagePageInfo win = h.Window(100, 1);
    std::fill(win.beg_data_p, win.end_data_p + 1, 0xFF);
    testsupport::SchemeHarness::PageData pd = h.Page(100, 1, win);
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(pd.data[s], nullptr) << s;   // 82..192 all share 192
    win = h.Window(2046, 1);
    std::fill(win.beg_data_p, win.end_data_p + 1, 0xFF);
    pd = h.Page(2046, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(pd.data[0], nullptr);   // 2046 and 2047 share 2047 on socket 0
    EXPECT_NE(pd.data[1], nullptr);
    win = h.Window(300, 1);
    std::fill(win.beg_data_p, win.end_data_p + 1, 0xFF);
    pd = h.Page(300, 0, win);
    EXPECT_NE(pd.data[0], nullptr);   // a block of its own keeps its page
}

// 68 listed blocks fill the page; 69 refuse the socket, which gets no
// management page.
TEST(Voicemate2, BadListLongerThanThePageRefusesTheSocket)
{
    SchemeHarness h(Geo(2048));
    h.Host().work_space.assign(100 * kSlot, 0);
    ASSERT_NE(h.Build(51), nullptr);
    std::vector<uint32_t> fits, over;
    for (uint32_t b = 0; b < 68; b++)
        fits.push_back(200 + b);
    over = fits;
    over.push_back(300);
    EXPECT_FALSE(h.PowerUp({fits, over, {}, {}}));
    EXPECT_EQ(h.Host().evtlog.back(), "Voicemate2: 69 bad blocks, the management page holds 68, on Skt3");
    ImagePageInfo win = h.Window(0, 1);
    testsupport::SchemeHarness::PageData pd = h.Page(0, 0, win);
    EXPECT_EQ(pd.data[1], nullptr);
    ASSERT_NE(pd.data[0], nullptr);
    // Entry 267, the last, at 524: block 267 x 1024 = 0x00042C00.
    EXPECT_EQ(pd.data[0][524], 0x00);
    EXPECT_EQ(pd.data[0][525], 0x04);
    EXPECT_EQ(pd.data[0][526], 0x2C);
    EXPECT_EQ(pd.data[0][527], 0x00);
}

// An address in zone 0's table (image block 524) whose block lies past the
// device ends the job with 40 after a line naming it.
TEST(Voicemate2, AddressPastTheDeviceStops)
{
    SchemeHarness h(Geo(2048));
    h.Host().work_space.assign(100 * kSlot, 0);
    h.Host().image.assign(static_cast<size_t>(525) * kSlot, 0xFF);
    size_t at = static_cast<size_t>(524) * kSlot + 8;
    const uint8_t addr[4] = {0x00, 0x20, 0x00, 0x10};   // block 2048, byte 16
    std::copy(addr, addr + 4, h.Host().image.begin() + static_cast<long>(at));
    ASSERT_NE(h.Build(51), nullptr);
    HostFault f = CatchHostFault([&] { h.PowerUp({{}, {}, {}, {}}); });
    EXPECT_EQ(f.code, 40u);
    EXPECT_EQ(h.Host().evtlog.back(), "Voicemate2: address 0x00200010 at byte 8 of image block 524 is past the device");
}

// Five languages on 4096 blocks: zones from 2106 + 398r; zone 4 from 3698;
// its entries 124..129 from byte 224; the 4-block regions from M + 2 = 81
// and, on socket 0 with 85 bad, from 86.
TEST(Voicemate2, LanguageZones)
{
    SchemeHarness h(Geo(4096));
    h.Host().work_space.assign(170 * kSlot, 0);
    h.Host().Set("Voicemate2 - language cnt", 5);
    ASSERT_NE(h.Build(65), nullptr);
    EXPECT_FALSE(h.PowerUp({{3699, 85}, {}, {}, {}}));
    struct Row {
        uint32_t img, dev0, dev1;
    } rows[] = {
        {65, 65, 65},     {66, 67, 67},   {79, 80, 80},     {80, 81, 81},     {83, 84, 84},
        {84, 86, 85},     {87, 89, 88},   {88, 128, 128},   {129, 129, 129},  {449, 449, 449},
        {2105, 2105, 2105}, {2106, 2106, 2106}, {3698, 3700, 3698}, {3699, 3701, 3699}, {3700, 3702, 3700},
        {4095, 4095, 4095},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.img);
        auto dev = h.Translate(r.img);
        EXPECT_EQ(dev[0], r.dev0);
        EXPECT_EQ(dev[1], r.dev1);
    }
    ImagePageInfo win = h.Window(0, 1);
    testsupport::SchemeHarness::PageData pd = h.Page(0, 0, win);
    ASSERT_NE(pd.data[0], nullptr);
    const uint8_t* p = pd.data[0];
    EXPECT_EQ(std::string(p, p + 10), "Voicemate2");
    for (int i = 10; i < 124; i++)
        EXPECT_EQ(p[i], 0xFF) << i;   // entries 0..25 are not written
    // Entry 124: zone 4's first 2-region, 3700 x 1024 = 0x0039D000.
    EXPECT_EQ(p[224], 0x00);
    EXPECT_EQ(p[225], 0x39);
    EXPECT_EQ(p[226], 0xD0);
    EXPECT_EQ(p[227], 0x00);
}

}  // namespace
