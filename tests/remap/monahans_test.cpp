// The relocation-table schemes ("Monahans BBM" and its variants, "Boot
// Rom"): the replacement rule, the NRRelocTable page of every socket, the
// deselected reserve, force-FF, the refusals, and each variant's spare.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Hamming.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

// Scheme id used by the tests of the common relocation rules; the variants with other ids follow
// further down and are checked against the same expected table. Features are set before Build,
// PowerUp takes the bad blocks of each socket, and only then do Translate and Page give per-socket
// answers. The table is expected in the last page of block 0.
const uint32_t kInternalEcc = 0xE6;

TEST(MonahansReloc, EverySocketGetsItsReplacementsAndItsTable)
{
    SchemeGeometry g;   // 64 blocks of 4 pages, x16
    SchemeHarness h(g);
    h.Host().Set("MON: Number of Reserved blocks", 16);
    BadBlockMgr* s = h.Build(kInternalEcc);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 32u);   // min(32, 64 - 16)
    // Socket 0: block 63 is bad, so block 5 takes 62 and 63 uses up 61.
    // Socket 2: bad pool block 50 ranks after 5 and 6.
    EXPECT_FALSE(h.PowerUp({{5, 63}, {}, {5, 6, 50}, {10}}));
    // Translate gives one block per socket, in socket order. Block 5 is good on sockets 1 and 3
    // and stays in place there, while sockets 0 and 2 move it to different blocks because their
    // pools differ.
    EXPECT_EQ(h.Translate(5), (Dev{{62, 5, 63, 5}}));
    EXPECT_EQ(h.Translate(6), (Dev{{6, 6, 62, 6}}));
    EXPECT_EQ(h.Translate(10), (Dev{{10, 10, 10, 63}}));
    EXPECT_EQ(h.Translate(31), (Dev{{31, 31, 31, 31}}));

    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, g.pages_per_blk - 1, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<uint8_t> image = h.StampedPage(0, g.pages_per_blk - 1);
    const size_t n = g.PageBytes();
    // A bad block among the last 16 is listed with 0xFFFF in place of a replacement, and it still
    // counts as an entry. Socket 0 therefore has two entries, though only block 5 is moved.
    EXPECT_EQ(Bytes(pd.data[0], n), RelocPage(g, image, 16, {{5, 62}, {63, 0xFFFF}}));
    // A socket without bad blocks still gets a table, with no pairs in it, not the bare image
    // page.
    EXPECT_EQ(Bytes(pd.data[1], n), RelocPage(g, image, 16, {}));
    EXPECT_EQ(Bytes(pd.data[2], n), RelocPage(g, image, 16, {{5, 63}, {6, 62}, {50, 0xFFFF}}));
    EXPECT_EQ(Bytes(pd.data[3], n), RelocPage(g, image, 16, {{10, 63}}));
    // On the 16-bit bus the buffer starts with the stream's pairs exchanged.
    EXPECT_EQ(Bytes(pd.data[0], 8), (std::vector<uint8_t>{0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x00, 0x3E}));

    // Every other page is the image's, the same for every socket.
    for (uint32_t page = 0; page + 1 < g.pages_per_blk; page++) {
        auto other = h.Page(0, page, win);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(Bytes(other.data[0], n), h.StampedPage(0, page));
    }
    // The window is never written.
    EXPECT_EQ(Bytes(remaptest::WindowPage(win, g, 0, g.pages_per_blk - 1), n), image);
}

// With one byte per bus word there is nothing to exchange, so the buffer begins 4E 52 and then the
// count 1 as 01 00, where the 16-bit bus would show 52 4E 00 01.
TEST(MonahansReloc, AnEightBitTableIsTheStreamItself)
{
    SchemeGeometry g = SchemeGeometry::Page(2048, 64, 8);
    SchemeHarness h(g);
    h.Host().Set("MON: Number of Reserved blocks", 8);
    h.Build(kInternalEcc);
    EXPECT_FALSE(h.PowerUp({{7}}));
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, g.pages_per_blk - 1, win);
    EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), RelocPage(g, h.StampedPage(0, g.pages_per_blk - 1), 8, {{7, 63}}));
    EXPECT_EQ(Bytes(pd.data[0], 4), (std::vector<uint8_t>{0x4E, 0x52, 0x01, 0x00}));
}

TEST(MonahansReloc, TheLastBlocksAndThePoolAreNeverProgrammed)
{
    // Next is the block just above the pool: 40 with 16 reserved makes the pool 24..39, so 23 and
    // 40 stay selected. The last 16 blocks, 48..63, are deselected in both cases, even when the
    // pool lies elsewhere.
    struct Case {
        const char* name;
        int next;   // -1: not set
        std::vector<uint32_t> deselected, selected;
    } cases[] = {
        {"pool at the device's end", -1, {48, 63}, {0, 31, 47}},
        {"pool inside the image", 40, {24, 39, 48, 63}, {0, 23, 40, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h;
        h.Host().Set("MON: Number of Reserved blocks", 16);
        if (c.next >= 0)
            h.Host().Set("MON: Next Block of Reserved Area", static_cast<uint32_t>(c.next));
        h.Build(kInternalEcc);
        // Changing the selection is not enough, it also has to be committed to the host; at least
        // one commit must have been made by the end of Build.
        EXPECT_GE(h.Host().commits, 1);
        for (uint32_t b : c.deselected)
            EXPECT_FALSE(h.Host().Selected(1, b)) << b;
        for (uint32_t b : c.selected)
            EXPECT_TRUE(h.Host().Selected(1, b)) << b;
    }
}

TEST(MonahansReloc, APoolBelowTheDeviceEndKeepsEveryReplacementInside)
{
    SchemeHarness h;
    h.Host().Set("MON: Number of Reserved blocks", 16);
    h.Host().Set("MON: Next Block of Reserved Area", 40);
    h.Build(kInternalEcc);
    // 45 lies above the pool but below the last 16 blocks: a block the
    // device may use, so the table names its replacement.
    EXPECT_FALSE(h.PowerUp({{5, 45}}));
    // The first replacement is the block below Next, 40 - 1 = 39, and the second bad block, 45,
    // gets 38. Had 45 been 48 or higher, its entry would hold 0xFFFF.
    EXPECT_EQ(h.Translate(5)[0], 39u);
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 3, win);
    EXPECT_EQ(Bytes(pd.data[0], h.Geometry().PageBytes()),
              RelocPage(h.Geometry(), h.StampedPage(0, 3), 16, {{5, 39}, {45, 38}}));
}

TEST(MonahansReloc, BadPoolBlocksThatUseUpThePoolRefuseTheSocket)
{
    SchemeHarness h;
    // The pool is only 38 and 39. Two bad blocks do not exceed the reserve count of 2, so the
    // count check lets socket 0 through and the refusal has to come from the search for a
    // replacement.
    h.Host().Set("MON: Number of Reserved blocks", 2);
    h.Host().Set("MON: Next Block of Reserved Area", 40);
    h.Build(kInternalEcc);
    // 39 (in the pool, rank 1) takes 38; 45 (rank 2) would take 37, an
    // image block.
    EXPECT_FALSE(h.PowerUp({{39, 45}, {5}}));
    EXPECT_TRUE(RefusedOnce(h.Host(), "No good reserved block left for block 45 on DUT4 \n", FailReport{6, 1, 0, 1, true}));
    // Socket 0 is refused and keeps block 5 in place, while socket 1, where 39 is good, still gets
    // its replacement.
    EXPECT_EQ(h.Translate(5), (Dev{{5, 39, 5, 5}}));
}

TEST(MonahansReloc, RAtTheLimitPassesOneMoreRefusesTheSocket)
{
    // The host's answer to the failure report decides what follows. If it goes on, PowerUp returns
    // false and only the refused socket drops out; if not, PowerUp returns true and the test has
    // nothing more to look at.
    for (bool host_goes_on : {true, false}) {
        SCOPED_TRACE(host_goes_on);
        SchemeHarness h;
        h.Host().Set("MON: Number of Reserved blocks", 2);
        h.Host().fail_answer_default = host_goes_on;
        h.Build(kInternalEcc);
        // Socket 0 has exactly as many bad blocks as the reserve count and passes; socket 1 has
        // one more. Only socket 1 may be reported, as DUT3 with mask 2.
        EXPECT_EQ(h.PowerUp({{3, 4}, {3, 4, 5}}), !host_goes_on);
        EXPECT_TRUE(RefusedOnce(h.Host(), "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n", FailReport{6, 2, 0, 1, host_goes_on}));
        if (!host_goes_on)
            continue;
        // The refused socket keeps its blocks in place and gets no table.
        EXPECT_EQ(h.Translate(3), (Dev{{63, 3, 3, 3}}));
        // Block 5 is bad on socket 1, but a refused socket gets no replacements at all, not even
        // for the first two bad blocks that would have fitted in the pool.
        EXPECT_EQ(h.Translate(5), (Dev{{5, 5, 5, 5}}));
        ImagePageInfo win = h.Window(0, 1);
        auto pd = h.Page(0, 3, win);
        // The two pointers have to be read per socket: the table page exists for socket 0 and is
        // null for the refused socket 1.
        EXPECT_NE(pd.data[0], nullptr);
        EXPECT_EQ(pd.data[1], nullptr);
    }
}

TEST(MonahansReloc, ForceFFLeavesTheTwentyThreePagesBelowTheTableErased)
{
    // Only the value 1 switches the filling on. With 2 every page must be handed out as if the
    // feature were not set.
    for (uint32_t value : {1u, 2u}) {
        SCOPED_TRACE(value);
        SchemeGeometry g = SchemeGeometry::Device();
        SchemeHarness h(g);
        h.Host().Set("MON: Number of Reserved blocks", 16);
        h.Host().Set("MON: Force filling FF to reserved bad block tables", value);
        h.Build(kInternalEcc);
        EXPECT_FALSE(h.PowerUp({}));
        ImagePageInfo win = h.Window(0, 2);
        // With 64 pages per block the table is page 63 and the erased range is 40..62, 23 pages.
        // 39 and 40 check its lower edge, 62 its upper one.
        for (uint32_t page : {0u, 39u, 40u, 50u, 62u}) {
            auto pd = h.Page(0, page, win);
            EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
            // An erased page is given as a null pointer for all four sockets while the mode stays
            // common, so a caller has to check the pointer as well as the mode.
            bool erased = value == 1 && page >= 40;
            for (int s = 0; s < 4; s++)
                EXPECT_EQ(pd.data[s] == nullptr, erased) << page;
        }
        EXPECT_EQ(h.Page(0, 63, win).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        // The range is left erased in block 0 only; the same page number in block 1 carries image
        // data.
        EXPECT_NE(h.Page(1, 50, win).data[0], nullptr);
    }
}

TEST(MonahansReloc, PagesOutsideTheProgrammedBlocksAreRefused)
{
    SchemeHarness h;
    h.Host().Set("MON: Number of Reserved blocks", 16);
    BadBlockMgr* s = h.Build(kInternalEcc);
    EXPECT_FALSE(h.PowerUp({}));
    // 33 blocks put block 32 inside the window, so its refusal below is due to the programmed
    // count of 32 and not to a window that is too short.
    ImagePageInfo win = h.Window(0, 33);
    EXPECT_EQ(CatchHostFault([&] { h.Page(s->NumBlocksProgGet(), 0, win); }).code, 40u);
    // Blocks have 4 pages here, so 4 is the first page number out of range. It gives the same
    // fault code as a block out of range.
    EXPECT_EQ(CatchHostFault([&] { h.Page(0, 4, win); }).code, 40u);
}

TEST(MonahansReloc, SetUpsThatCannotWorkAreRefused)
{
    // Each case breaks one rule. The table takes 4R + 4 bytes and must stay below the 2048 main
    // bytes: R = 511 gives 2048 and is refused. With 64 blocks, a reserve of 65 or a Next of 65 is
    // past the end, and a Next of 15 cannot hold 16 reserved blocks above block 0. mem_fail_at is
    // -1 where memory is not meant to run out.
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::map<std::string, uint32_t> features;
        int mem_fail_at;
        std::string text;
    } cases[] = {
        {"small page",
         SchemeGeometry::Page(256, 8, 16),
         {{"MON: Number of Reserved blocks", 4}},
         -1,
         "Only Large page devices supportted by this BBM now"},
        {"no reserve count", SchemeGeometry(), {}, -1, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"reserve past the device",
         SchemeGeometry(),
         {{"MON: Number of Reserved blocks", 65}},
         -1,
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"table past the main area",
         Blocks(1024),
         {{"MON: Number of Reserved blocks", 511}},
         -1,
         "No Enough space for the BB table\n"},
        {"pool past the device",
         SchemeGeometry(),
         {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 65}},
         -1,
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"pool below block 0",
         SchemeGeometry(),
         {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 15}},
         -1,
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"no memory", SchemeGeometry(), {{"MON: Number of Reserved blocks", 16}}, 0, "No Enough memory allocated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        SetFeatures(h, c.features);
        // Has to be set before the set-up is tried, since the failing allocation happens during
        // it.
        h.Host().mem_fail_at = c.mem_fail_at;
        EXPECT_TRUE(RefusesSetUp(h, kInternalEcc, c.text));
    }
}

TEST(MonahansReloc, ATableThatJustFitsIsAccepted)
{
    // 4R + 4 = 2044 < 2048 main bytes: accepted.
    SchemeHarness h(Blocks(1024));
    // 510 is the largest reserve count that fits; one more is refused in the test above.
    h.Host().Set("MON: Number of Reserved blocks", 510);
    EXPECT_EQ(CatchHostFault([&] { h.Build(kInternalEcc); }).code, 0u);
}

// ---- "Monahans with InternalECC" ------------------------------------------

TEST(MonahansInternalEcc, EveryBlockUsesTheOnChipEcc)
{
    SchemeHarness h;
    h.Host().Set("MON: Number of Reserved blocks", 16);
    BadBlockMgr* s = h.Build(kInternalEcc);
    // The state does not depend on the programmed range: block 63 lies above the 32 programmed
    // blocks and answers like block 0.
    for (int b : {0, 1, 31, 63})
        EXPECT_EQ(s->QueryExpOnChipECCState(b), 15) << b;
}

TEST(MonahansInternalEcc, SpareAreaLeavesTheOnChipFieldsErased)
{
    for (uint32_t spare : {0u, 1u}) {
        SCOPED_TRACE(spare);
        SchemeGeometry g;
        SchemeHarness h(g);
        h.Host().Set("MON: Number of Reserved blocks", 16);
        h.Host().Set("Spare area", spare);
        h.Build(kInternalEcc);
        EXPECT_FALSE(h.PowerUp({{9}}));
        ImagePageInfo win = h.Window(0, 1);
        auto pd = h.Page(0, 3, win);
        std::vector<uint8_t> want = RelocPage(g, h.StampedPage(0, 3), 16, {{9, 63}});
        // With "Spare area" on, the upper 8 bytes of each 16-byte spare quarter are expected
        // erased: 2056..2063, 2072..2079 and so on up to 2111. This is done after RelocPage has
        // built the page, so it overrides whatever the spare held there. With it off the page
        // stays as RelocPage made it.
        if (spare)
            for (uint32_t j = 0; j < 4; j++)
                for (uint32_t k = 8; k < 16; k++)
                    want[2048 + 16 * j + k] = 0xFF;
        EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
    }
}

}   // namespace

// ---- The thin variants ----------------------------------------------------

namespace {

const uint32_t kMonahans = 0x6C;
const uint32_t kAtmelEcc = 0xC9;
const uint32_t kInternalEccV2 = 0xE9;
const uint32_t kBchEcc = 0xF8;

// The variants may differ in their spare codes and on-chip ECC, not in placement or table layout.
// "Spare area" is left unset here so that one expected page serves all five ids; a difference
// between them belongs in the tests that switch it on.
TEST(MonahansVariants, EveryVariantPlacesAndTablesAlike)
{
    for (uint32_t id : {kMonahans, kAtmelEcc, kInternalEcc, kInternalEccV2, kBchEcc}) {
        SCOPED_TRACE(id);
        SchemeGeometry g;
        SchemeHarness h(g);
        h.Host().Set("MON: Number of Reserved blocks", 16);
        BadBlockMgr* s = h.Build(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), 32u);
        EXPECT_FALSE(h.Host().Selected(1, 48));
        EXPECT_FALSE(h.PowerUp({{5, 63}, {}, {7}}));
        EXPECT_EQ(h.Translate(5), (Dev{{62, 5, 5, 5}}));
        EXPECT_EQ(h.Translate(7), (Dev{{7, 7, 63, 7}}));
        ImagePageInfo win = h.Window(0, 1);
        auto pd = h.Page(0, 3, win);
        ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        // Without "Spare area" every variant's table page is the same.
        EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), RelocPage(g, h.StampedPage(0, 3), 16, {{5, 62}, {63, 0xFFFF}}));
        EXPECT_EQ(Bytes(pd.data[2], g.PageBytes()), RelocPage(g, h.StampedPage(0, 3), 16, {{7, 63}}));
    }
}

TEST(MonahansBbm, TheBuiltInDeviceTableStartsAsWorkedOut)
{
    // This geometry has 4096 blocks. 4095 is bad, so block 5 passes it over and takes 4094 =
    // 0x0FFE, FE 0F in the stream, and 4095 itself is listed with 0xFFFF.
    SchemeGeometry g = SchemeGeometry::Device();
    SchemeHarness h(g);
    h.Host().Set("MON: Number of Reserved blocks", 16);
    h.Build(kMonahans);
    EXPECT_FALSE(h.PowerUp({{5, 4095}}));
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 63, win);
    // Stream 4E 52 | 02 00 | 05 00 FE 0F | FF 0F FF FF, pairs exchanged.
    EXPECT_EQ(Bytes(pd.data[0], 12),
              (std::vector<uint8_t>{0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x0F, 0xFE, 0x0F, 0xFF, 0xFF, 0xFF}));
}

// The 6-byte code of each sector of the expected page, at spare stream bytes
// 40 + 6j: on a 16-bit bus the pairs exchanged in the buffer.
void PlaceSixByteCodes(std::vector<uint8_t>& page, const SchemeGeometry& g)
{
    const uint32_t w = g.data_width / 8;
    const uint32_t main = g.main_words * w;
    // A 2048-byte page has four sectors, so the codes fill spare bytes 40..63 to the very end: 40
    // + 6 * 3 + 5 = 63. The main bytes must be final before this runs, since the codes are
    // computed from them.
    for (uint32_t j = 0; j < main / 512; j++) {
        uint8_t out[6];
        ECC_Monahans_6BYTE(&page[512 * j], out, w);
        // Flipping the lowest bit exchanges neighbours: on x16 stream byte 40 goes to buffer byte
        // 41 and 41 to 40. The start is even and so is the length, so each pair stays inside its
        // own code.
        for (uint32_t i = 0; i < 6; i++)
            page[main + ((40 + 6 * j + i) ^ (w == 2 ? 1u : 0u))] = out[i];
    }
}

TEST(MonahansVariants, SixByteCodesOnTheTablePageOfBothBuses)
{
    // The table page is in block 0, so for kInternalEccV2 the code written there depends on
    // whether block 0 goes without on-chip ECC. That holds with the count unset, which covers
    // block 0 alone, and with a count of 2, which covers 0 and 1. A count of 0 has its own test
    // below.
    struct Case {
        uint32_t id;
        int count;   // "OMAP ECC Block Cnt", -1: not set
    } cases[] = {{kMonahans, -1}, {kInternalEccV2, -1}, {kInternalEccV2, 2}};
    for (const Case& c : cases) {
        for (uint32_t width : {8u, 16u}) {
            SCOPED_TRACE(std::to_string(c.id) + " x" + std::to_string(width));
            // Word counts are scaled by the bus width so that both buses get the same 2048 + 64
            // bytes, and the expected page differs only in the exchange of pairs.
            SchemeGeometry g = SchemeGeometry::Page(2048 * 8 / width, 64 * 8 / width, width);
            SchemeHarness h(g);
            h.Host().Set("MON: Number of Reserved blocks", 16);
            h.Host().Set("Spare area", 1);
            if (c.count >= 0)
                h.Host().Set("OMAP ECC Block Cnt", static_cast<uint32_t>(c.count));
            h.Build(c.id);
            EXPECT_FALSE(h.PowerUp({{5, 63}}));
            ImagePageInfo win = h.Window(0, 1);
            auto pd = h.Page(0, 3, win);
            std::vector<uint8_t> want = RelocPage(g, h.StampedPage(0, 3), 16, {{5, 62}, {63, 0xFFFF}});
            PlaceSixByteCodes(want, g);
            EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
        }
    }
}

TEST(MonahansAtmelEcc, TwoSmartMediaCodesPerSector)
{
    // The swap setting is tried on x16 only; without it the x16 codes are exchanged in pairs, with
    // it they are in the same places as on x8.
    struct Case {
        uint32_t width;
        bool byte_swap;
    } cases[] = {{8, false}, {16, false}, {16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.byte_swap ? " swap" : ""));
        SchemeGeometry g = SchemeGeometry::Page(2048 * 8 / c.width, 64 * 8 / c.width, c.width);
        SchemeHarness h(g);
        h.Host().Set("MON: Number of Reserved blocks", 16);
        h.Host().Set("Spare area", 1);
        if (c.byte_swap)
            h.Host().Set("ECC Byte Swap Enable", 1);
        h.Build(kAtmelEcc);
        EXPECT_FALSE(h.PowerUp({{9}}));
        ImagePageInfo win = h.Window(0, 1);
        auto pd = h.Page(0, 3, win);
        std::vector<uint8_t> want = RelocPage(g, h.StampedPage(0, 3), 16, {{9, 63}});
        for (uint32_t j = 0; j < 4; j++) {
            uint8_t e[6];
            // One code covers 256 bytes and gives 3 bytes, so each 512-byte sector needs two
            // calls. The first half fills e[0..2], the second e[3..5], and the six bytes go to the
            // same spare places, 40 + 6j, as the six-byte codes above.
            SmartMediaEcc21(&want[512 * j], &e[0], &e[1], &e[2], 1);
            SmartMediaEcc21(&want[512 * j + 256], &e[3], &e[4], &e[5], 1);
            // Stream order, pairs exchanged on the 16-bit bus, unless the
            // swap setting asks for buffer order.
            const uint32_t x = c.width == 16 && !c.byte_swap ? 1 : 0;
            for (uint32_t k = 0; k < 6; k++)
                want[2048 + ((40 + 6 * j + k) ^ x)] = e[k];
        }
        EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
    }
    // A half of all 0xFF gives FF FF FF.
    std::vector<uint8_t> ff(256, 0xFF);
    // Checks the expected values' own helper: the code of an erased half looks erased as well.
    uint8_t e[3];
    SmartMediaEcc21(ff.data(), &e[0], &e[1], &e[2], 1);
    EXPECT_EQ(Bytes(e, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST(MonahansInternalEccV2, LeadingBlocksGoWithoutTheOnChipEcc)
{
    // The count gives the number of blocks from block 0 that answer 0: 3 covers 0..2 and block 3
    // is the first with 15. Unset acts like 1, while 0 is a real value that covers none, so the
    // two must be kept apart. A count of 100 is past the 64 blocks and simply covers them all.
    struct Case {
        int count;   // -1: not set
        std::vector<std::pair<int, int>> states;
    } cases[] = {
        {-1, {{0, 0}, {1, 15}, {63, 15}}},
        {0, {{0, 15}, {1, 15}}},
        {3, {{2, 0}, {3, 15}}},
        {100, {{0, 0}, {63, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SchemeHarness h;
        h.Host().Set("MON: Number of Reserved blocks", 16);
        if (c.count >= 0)
            h.Host().Set("OMAP ECC Block Cnt", static_cast<uint32_t>(c.count));
        BadBlockMgr* s = h.Build(kInternalEccV2);
        for (const auto& st : c.states)
            EXPECT_EQ(s->QueryExpOnChipECCState(st.first), st.second) << st.first;
    }
}

TEST(MonahansInternalEccV2, CountZeroErasesTheOnChipFieldsOfTheTablePage)
{
    SchemeGeometry g;
    SchemeHarness h(g);
    h.Host().Set("MON: Number of Reserved blocks", 16);
    // With no leading blocks even block 0, which holds the table, uses the on-chip ECC. Its table
    // page then gets no six-byte codes; instead the same spare bytes are erased as for
    // kInternalEcc.
    h.Host().Set("OMAP ECC Block Cnt", 0);
    h.Host().Set("Spare area", 1);
    h.Build(kInternalEccV2);
    EXPECT_FALSE(h.PowerUp({{9}}));
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 3, win);
    std::vector<uint8_t> want = RelocPage(g, h.StampedPage(0, 3), 16, {{9, 63}});
    // Four spare quarters of 16 bytes, the upper 8 of each set to FF. The first 8 keep what
    // RelocPage gave them, so a code written at byte 40 onwards would show up as a mismatch.
    for (uint32_t j = 0; j < 4; j++)
        for (uint32_t k = 8; k < 16; k++)
            want[2048 + 16 * j + k] = 0xFF;
    EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
}

}   // namespace
