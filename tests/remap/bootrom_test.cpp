// The relocation tables with the boot ROM's BCH parity: "Boot Rom" (the
// reserve anywhere, used either way, parity over the buffer as it stands)
// and "Monahans with BCH ECC" (parity over the device's byte order).
#include <gtest/gtest.h>

#include <string>

#include "Bch.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

const uint32_t kBootRom = 0xE1;
const uint32_t kMonahansBch = 0xF8;

// The parity of the buffer's first 2080 bytes, e(29 - k) at spare byte
// 32 + k of the buffer.
void PlaceBufferOrderParity(std::vector<uint8_t>& page)
{
    uint8_t e[30];
    CalBootRomEcc(page.data(), e);
    for (int k = 0; k < 30; k++)
        page[2048 + 32 + k] = e[29 - k];
}

// The parity of the device stream's first 2080 bytes at stream bytes 32 + k.
void PlaceStreamOrderParity(std::vector<uint8_t>& page, uint32_t data_width)
{
    std::vector<uint8_t> stream = StreamToBuffer(page, data_width);
    uint8_t e[30];
    CalBootRomEcc(stream.data(), e);
    for (int k = 0; k < 30; k++)
        stream[2048 + 32 + k] = e[29 - k];
    page = StreamToBuffer(stream, data_width);
}

TEST(BootRom, DescendingByDefaultWithTheReserveAtTheDeviceEnd)
{
    SchemeGeometry g;   // 64 blocks, x16, 2048-byte main area
    SchemeHarness h(g);
    h.Host().Set("RBA area: Number of blocks", 8);
    BadBlockMgr* s = h.Build(kBootRom);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 32u);
    for (uint32_t b : {56u, 63u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_TRUE(h.Host().Selected(1, 55));
    EXPECT_FALSE(h.PowerUp({{5, 63}, {}, {3}, {}}));
    EXPECT_EQ(h.Translate(5), (Dev{{62, 5, 5, 5}}));
    EXPECT_EQ(h.Translate(3), (Dev{{3, 3, 63, 3}}));

    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 3, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<uint8_t> image = h.StampedPage(0, 3);
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> tables = {{{5, 62}, {63, 0xFFFF}}, {}, {{3, 63}}, {}};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        // A socket without bad blocks carries the parity too.
        std::vector<uint8_t> want = RelocPage(g, image, 8, tables[k]);
        PlaceBufferOrderParity(want);
        EXPECT_EQ(Bytes(pd.data[k], g.PageBytes()), want);
    }
}

TEST(BootRom, AscendingFromAStartInsideTheDevice)
{
    SchemeGeometry g;
    g.dev_blocks = 128;
    SchemeHarness h(g);
    h.Host().Set("RBA area: Number of blocks", 8);
    h.Host().Set("Reserved block direction", 0);
    h.Host().Set("RBA area: Start block", 100);
    h.Build(kBootRom);
    // The reserve 100..107 and the device's last 8 blocks are never programmed.
    for (uint32_t b : {100u, 107u, 120u, 127u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    for (uint32_t b : {99u, 108u, 119u})
        EXPECT_TRUE(h.Host().Selected(1, b)) << b;
    // 5 (rank 1) takes 101, the first unlisted block from 100; 100 (rank 2),
    // inside the reserve, uses up 102 and shows 0xFFFF.
    EXPECT_FALSE(h.PowerUp({{5, 100}, {7}}));
    EXPECT_EQ(h.Translate(5), (Dev{{101, 5, 5, 5}}));
    EXPECT_EQ(h.Translate(7), (Dev{{7, 100, 7, 7}}));
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 3, win);
    std::vector<uint8_t> want = RelocPage(g, h.StampedPage(0, 3), 8, {{5, 101}, {100, 0xFFFF}});
    PlaceBufferOrderParity(want);
    EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
}

TEST(BootRom, SetUpsThatCannotWorkAreRefused)
{
    std::vector<Refusal> cases = {
        {"small page",
         SchemeGeometry::Page(256, 8, 16),
         {{"RBA area: Number of blocks", 4}},
         "Only Large page devices supportted by this BBM now"},
        {"no reserve count", SchemeGeometry(), {}, "Missed Special Feature 'RBA area: Number of blocks'"},
        {"reserve past the device",
         SchemeGeometry(),
         {{"RBA area: Number of blocks", 65}},
         "the value of 'RBA area: Number of blocks' is over range!"},
        {"table past the main area",
         Blocks(1024),
         {{"RBA area: Number of blocks", 511}},
         "No Enough space for the BB table\n"},
        {"start too high",
         SchemeGeometry(),
         {{"RBA area: Number of blocks", 8}, {"RBA area: Start block", 57}},
         "the value of 'RBA area: Start block' is over range!"},
        {"main area of 1024 bytes",
         SchemeGeometry::Page(512, 32, 16),
         {{"RBA area: Number of blocks", 8}},
         "No Enough space for the table ECC in the spare area\n"},
    };
    ExpectRefusals(kBootRom, cases);
    // A start that puts the reserve's end exactly on the device's end is fine.
    SchemeHarness h;
    h.Host().Set("RBA area: Number of blocks", 8);
    h.Host().Set("RBA area: Start block", 56);
    EXPECT_EQ(CatchHostFault([&] { h.Build(kBootRom); }).code, 0u);
}

TEST(BootRom, TooManyBadBlocksRefuseTheSocket)
{
    SchemeHarness h;
    h.Host().Set("RBA area: Number of blocks", 2);
    h.Build(kBootRom);
    EXPECT_FALSE(h.PowerUp({{}, {}, {3, 4, 5}}));
    EXPECT_TRUE(Logged(h.Host(), "Found too many bad blocks: 3, on DUT2, max allowed is 2 \n"));
    EXPECT_EQ(h.Translate(3), (Dev{{3, 3, 3, 3}}));
}

// ---- "Monahans with BCH ECC" -----------------------------------------------

TEST(MonahansBch, ParityOverTheDeviceOrderOnBothBuses)
{
    for (uint32_t width : {8u, 16u}) {
        for (uint32_t spare : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(width) + " spare " + std::to_string(spare));
            SchemeGeometry g = SchemeGeometry::Page(2048 * 8 / width, 64 * 8 / width, width);
            SchemeHarness h(g);
            h.Host().Set("MON: Number of Reserved blocks", 16);
            h.Host().Set("Spare area", spare);
            h.Build(kMonahansBch);
            EXPECT_FALSE(h.PowerUp({{5, 63}}));
            ImagePageInfo win = h.Window(0, 1);
            auto pd = h.Page(0, 3, win);
            std::vector<uint8_t> want = RelocPage(g, h.StampedPage(0, 3), 16, {{5, 62}, {63, 0xFFFF}});
            if (spare)
                PlaceStreamOrderParity(want, width);
            EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
        }
    }
}

TEST(MonahansBch, RefusedSetUps)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        int mem_fail_at;
        std::string text;
    } cases[] = {
        {"main area of 1024 bytes", SchemeGeometry::Page(512, 32, 16), -1,
         "No Enough space for the table ECC in the spare area\n"},
        // The replacement lists and table pages take 8 allocations.
        {"no scratch page", SchemeGeometry(), 8, "No Enough memory allocated for the BCH scratch page\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        h.Host().Set("MON: Number of Reserved blocks", 16);
        h.Host().Set("Spare area", 1);
        h.Host().mem_fail_at = c.mem_fail_at;
        EXPECT_TRUE(RefusesSetUp(h, kMonahansBch, c.text));
    }
}

}   // namespace
