// "ADI With HiFFS System": the boot map, the map copies, the replacements
// and their codes, the map pages of every socket, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Hamming.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

const uint32_t kHiffs = 0xA3;
// Values of a map entry. An entry that is none of these holds the number of the bad block which
// the reserved block replaces.
const uint32_t kFree = 0x00FFFFFF, kBad = 0x00FFFFF9, kMap = 0x00FFFFFC;

// 1024 blocks of 4 pages, image as large, R = 20.
SchemeGeometry Geo1024(uint32_t data_width = 16)
{
    // The 8-bit part has twice the words of the 16-bit one, so both have a 2048-byte main area and
    // the same record layout.
    SchemeGeometry g = data_width == 16 ? SchemeGeometry() : SchemeGeometry::Page(2048, 64, 8);
    g.dev_blocks = 1024;
    g.img_blocks = 1024;
    g.blk_bad_max = 20;
    return g;
}

// Both settings are mandatory and are read during Build, so this has to be called first.
void HiffsSettings(SchemeHarness& h, uint32_t version = 2, uint32_t boot_code = 5)
{
    h.Host().Set("HiFFS Version", version);
    h.Host().Set("BootCode SizeBlock", boot_code);
}

// A map page worked out from the layout: the record of `codes`, 0xFF up to
// the spare, the word-parallel code of the record at spare bytes 8..10,
// then the spare bytes 11, 12, 14 for erased spare bytes 2..7.
std::vector<uint8_t> MapPage(const SchemeGeometry& g, uint32_t seq, uint32_t page, const std::vector<uint32_t>& codes)
{
    // Filling with 0xFF first leaves all bytes not written below in the erased state.
    std::vector<uint8_t> p(g.PageBytes(), 0xFF);
    const uint8_t magic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
    memcpy(p.data(), magic, 4);
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++)
            p[off + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(4, seq);
    put(8, page);
    // The table always has 120 entries, bytes 12 to 491. Those past the reserved area are
    // 0xFFFFFFFF, which differs from kFree.
    for (size_t k = 0; k < 120; k++)
        put(12 + 4 * k, k < codes.size() ? codes[k] : 0xFFFFFFFFu);
    for (size_t i = 492; i < 508; i++)
        p[i] = 0;
    // Sums the 127 little-endian words before the checksum field, modulo 2^32. It has to follow
    // the writing of all other record fields.
    uint32_t sum = 0;
    for (size_t off = 0; off < 508; off += 4)
        sum += p[off] | (p[off + 1] << 8) | (p[off + 2] << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
    put(508, sum);
    size_t spare = g.main_words * g.data_width / 8;
    // The code covers the checksum too, so it is worked out after byte 511 is written.
    WordParallelEcc512(p.data(), &p[spare + 8], g.data_width / 8);
    p[spare + 14] = 0x00;
    return p;
}

// An entry's index is the block's offset in the reserved area; entries not named in `set` are
// free.
std::vector<uint32_t> Codes(uint32_t n, std::map<uint32_t, uint32_t> set)
{
    std::vector<uint32_t> c(n, kFree);
    for (const auto& e : set)
        c[e.first] = e.second;
    return c;
}

TEST(AdiHiffs, WithoutBadBlocksTheMapCopiesOpenTheReservedArea)
{
    SchemeGeometry g = Geo1024();
    SchemeHarness h(g);
    HiffsSettings(h);
    BadBlockMgr* s = h.Build(kHiffs);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);   // 1024 - 22 user blocks and 2 map copies
    EXPECT_FALSE(h.PowerUp({}));
    EXPECT_EQ(h.Translate(1002), (Dev{{1002, 1002, 1002, 1002}}));
    EXPECT_EQ(h.Translate(1003), (Dev{{1003, 1003, 1003, 1003}}));
    EXPECT_EQ(h.Translate(500), (Dev{{500, 500, 500, 500}}));
    // Map pages carry their own spare bytes, so the spare is programmed along with the main area.
    EXPECT_EQ(s->NumWordsProgPerPageGet(1002, 0), g.main_words + g.spare_words);

    ImagePageInfo win = h.Window(1002, 2);
    // The reserved area is 20 + 2 = 22 blocks, 1002 to 1023, with the two map copies at its start.
    std::vector<uint32_t> codes = Codes(22, {{0, kMap}, {1, kMap}});
    for (uint32_t copy = 0; copy < 2; copy++) {
        auto pd = h.Page(1002 + copy, 0, win);
        ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        // For copy 0 the magic word 0x5DB3C70E plus 22 entries (0x16000000 - 28) plus 98 unused
        // ones (-98) gives 0x73B3C690. The copy number is the sequence field, so copy 1 sums to
        // one more.
        std::vector<uint8_t> want = MapPage(g, copy, 0, codes);
        // The worked checksums: 0x73B3C690 and 0x73B3C691.
        EXPECT_EQ(std::vector<uint8_t>(want.begin() + 508, want.begin() + 512),
                  (std::vector<uint8_t>{static_cast<uint8_t>(0x90 + copy), 0xC6, 0xB3, 0x73}));
        for (int sk = 0; sk < 4; sk++)
            EXPECT_EQ(Bytes(pd.data[sk], g.PageBytes()), want) << "copy " << copy << " socket " << sk;
        // Pages past the map are erased, for every socket alike.
        auto blank = h.Page(1002 + copy, 1, win);
        // Even in common mode the data pointer of the last socket has to be valid.
        EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(Bytes(blank.data[3], g.PageBytes()), std::vector<uint8_t>(g.PageBytes(), 0xFF));
    }
}

TEST(AdiHiffs, BadReservedBlocksAreCodedAndReplacementsCountDownFromTheTop)
{
    SchemeGeometry g = Geo1024();
    SchemeHarness h(g);
    HiffsSettings(h);
    h.Build(kHiffs);
    // Socket 0: map area block 1002 bad. Socket 1: user blocks 10 and 20
    // with the top block bad. Socket 2: a bad block in the middle of the
    // replacement area, which no search passes: still coded bad.
    EXPECT_FALSE(h.PowerUp({{1002}, {10, 20, 1023}, {10, 1010}}));
    // The copies slide past the bad block: on socket 0 they take 1003 and 1004 instead of 1002 and
    // 1003.
    EXPECT_EQ(h.Translate(1002), (Dev{{1003, 1002, 1002, 1002}}));
    EXPECT_EQ(h.Translate(1003), (Dev{{1004, 1003, 1003, 1003}}));
    // Replacements are given out from 1023 downwards. Socket 1 has 1023 bad, so 10 gets 1022 and
    // 20 gets 1021, while on socket 2 block 10 gets 1023 itself.
    EXPECT_EQ(h.Translate(10), (Dev{{10, 1022, 1023, 10}}));
    EXPECT_EQ(h.Translate(20), (Dev{{20, 1021, 20, 20}}));

    ImagePageInfo win = h.Window(1002, 1);
    auto pd = h.Page(1002, 0, win);
    // Index k stands for block 1002 + k, so 21 is 1023 and 8 is 1010. On socket 0 the bad map
    // block 1002 is also given a replacement, recorded at the top entry.
    std::vector<std::vector<uint32_t>> codes = {
        Codes(22, {{0, kBad}, {1, kMap}, {2, kMap}, {21, 1002}}),
        Codes(22, {{0, kMap}, {1, kMap}, {21, kBad}, {20, 10}, {19, 20}}),
        Codes(22, {{0, kMap}, {1, kMap}, {8, kBad}, {21, 10}}),
        Codes(22, {{0, kMap}, {1, kMap}}),
    };
    for (int sk = 0; sk < 4; sk++) {
        std::vector<uint8_t> want = MapPage(g, 0, 0, codes[sk]);
        EXPECT_EQ(Bytes(pd.data[sk], g.PageBytes()), want) << "socket " << sk;
    }
}

TEST(AdiHiffs, ABadMapAreaBlockGoesWithoutAReplacementWhenNoneIsLeft)
{
    SchemeGeometry g;   // 64 blocks
    g.img_blocks = 64;
    g.blk_bad_max = 2;   // reserved area 60..63, map copies at its bottom
    SchemeHarness h(g);
    HiffsSettings(h);
    h.Build(kHiffs);
    EXPECT_FALSE(h.PowerUp({{10, 60}}));
    // PowerUp returns false in these tests whether or not a socket is refused, so the empty report
    // list is what shows that the socket was accepted.
    EXPECT_TRUE(h.Host().fail_reports.empty());
    // Block 10 takes 63 and the copies take 61 and 62, which uses up the area; bad block 60 is
    // left with its code alone.
    EXPECT_EQ(h.Translate(10)[0], 63u);
    EXPECT_EQ(h.Translate(60)[0], 61u);   // map copy 0
    EXPECT_EQ(h.Translate(61)[0], 62u);   // map copy 1
    ImagePageInfo win = h.Window(60, 1);
    std::vector<uint8_t> want = MapPage(g, 0, 0, Codes(4, {{0, kBad}, {1, kMap}, {2, kMap}, {3, 10}}));
    EXPECT_EQ(Bytes(h.Page(60, 0, win).data[0], g.PageBytes()), want);
}

TEST(AdiHiffs, TheBootLoaderSkipsBadBlocksOfTheBootPartition)
{
    SchemeHarness h(Geo1024());
    HiffsSettings(h, 2, 5);
    h.Build(kHiffs);
    // Padding 3: three bad blocks among 1..7 pass, four refuse the socket.
    EXPECT_FALSE(h.PowerUp({{2, 3}, {1, 2, 3}, {1, 2, 3, 7}}));
    // The partition has 8 blocks and the boot code 5, which leaves 8 - 5 = 3 for bad blocks.
    EXPECT_TRUE(Logged(
        h.Host(), "There are too many bad blocks in boot partition on the device need:3 blocks of padding on DUT2 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    // Mask 4 is bit 2: only the socket with four bad blocks is reported.
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 4u);
    EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
    // Image blocks go to the good blocks in order. Socket 0 has 0, 1, 4, 5, 6 good, so image block
    // 2 lands on 4; socket 1 has 0, 4, 5, 6, 7, so it lands on 5.
    EXPECT_EQ(h.Translate(2), (Dev{{4, 5, 5, 2}}));
    // On socket 2 the good blocks run 0, 4, 5, 6, 8: the last boot code block falls on 8, outside
    // the partition, which is why that socket is refused.
    EXPECT_EQ(h.Translate(4), (Dev{{6, 7, 8, 4}}));
    // Image blocks 5..7 are padding: never programmed.
    for (uint32_t b = 5; b < 8; b++)
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_TRUE(h.Host().Selected(1, 4));
    EXPECT_TRUE(h.Host().Selected(1, 1002) && h.Host().Selected(0, 1002));
}

TEST(AdiHiffs, MapPagesExchangeTheirPairsWhenTheHostAsks)
{
    SchemeGeometry g = Geo1024();
    SchemeHarness h(g);
    HiffsSettings(h);
    // A false flag is the host's request for the exchange; it is set before the scheme is built.
    h.Host().word_order_flag = false;
    h.Build(kHiffs);
    EXPECT_FALSE(h.PowerUp({}));
    ImagePageInfo win = h.Window(1002, 1);
    // The checksum and the parity are computed on the unexchanged page, and then the whole page,
    // spare included, is swapped.
    std::vector<uint8_t> want = remaptest::StreamToBuffer(MapPage(g, 0, 0, Codes(22, {{0, kMap}, {1, kMap}})), 16);
    std::vector<uint8_t> got = Bytes(h.Page(1002, 0, win).data[0], g.PageBytes());
    // The magic 0E C7 B3 5D turns into C7 0E 5D B3; the zero sequence number looks the same either
    // way.
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8),
              (std::vector<uint8_t>{0xC7, 0x0E, 0x5D, 0xB3, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(got, want);
}

TEST(AdiHiffs, AnEightBitPartHasNoPairsToExchange)
{
    SchemeGeometry g8 = Geo1024(8);
    SchemeHarness h8(g8);
    HiffsSettings(h8);
    // The same flag as on the 16-bit part, yet the expected page stays in its plain order.
    h8.Host().word_order_flag = false;
    h8.Build(kHiffs);
    EXPECT_FALSE(h8.PowerUp({}));
    ImagePageInfo win8 = h8.Window(1002, 1);
    std::vector<uint8_t> want8 = MapPage(g8, 0, 0, Codes(22, {{0, kMap}, {1, kMap}}));
    EXPECT_EQ(Bytes(h8.Page(1002, 0, win8).data[0], g8.PageBytes()), want8);
}

TEST(AdiHiffs, SetUpsThatCannotWorkAreRefused)
{
    struct Case {
        const char* name;
        uint32_t img_blocks, bad_max;
        // A setting of -1 is never passed to the host, which is how the missing-parameter cases
        // arise.
        int version, boot_code;   // -1: not set
        std::string text;
    } cases[] = {
        {"no version", 1024, 20, -1, 5, "Missing parameter: HiFFS Version"},
        {"no boot code size", 1024, 20, 2, -1, "Missing parameter: BootCode SizeBlock"},
        {"boot code over the partition", 1024, 20, 2, 8, "the value of 'BootCode SizeBlock' is over range!"},
        {"reserved area over the device", 1024, 1015, 2, 5,
         "HiFFS RBA does not fit the device beside the boot partition"},
        {"image too short", 29, 20, 2, 5, "Image blks too few for the boot partition and the HiFFS RBA"},
        {"image past the device", 1025, 20, 2, 5, "Image blks exceed device blks"},
    };
    // Settings stay on a host once made, so each case gets a new harness. The size cases miss by
    // one block: 1015 + 2 reserved and 8 boot blocks need 1025 of 1024, and an image of 29 is
    // short of 22 + 8 = 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeGeometry g = Geo1024();
        g.img_blocks = c.img_blocks;
        g.blk_bad_max = c.bad_max;
        SchemeHarness h(g);
        if (c.version >= 0)
            h.Host().Set("HiFFS Version", static_cast<uint32_t>(c.version));
        if (c.boot_code >= 0)
            h.Host().Set("BootCode SizeBlock", static_cast<uint32_t>(c.boot_code));
        EXPECT_TRUE(RefusesSetUp(h, kHiffs, c.text));
    }
    // The smallest image that fits: N + 8 blocks.
    SchemeGeometry g = Geo1024();
    g.img_blocks = 30;
    SchemeHarness h(g);
    HiffsSettings(h);
    // Code 0 stands for no fault at all.
    EXPECT_EQ(CatchHostFault([&] { h.Build(kHiffs); }).code, 0u);
    // 30 - 22 = 8 blocks in front of the reserved area plus 2 map copies.
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 10u);
}

TEST(AdiHiffs, VersionZeroMeansTwoMapCopies)
{
    SchemeHarness h(Geo1024());
    HiffsSettings(h, 0);
    BadBlockMgr* s = h.Build(kHiffs);
    // 1002 user blocks plus 2 copies, the same count as with version 2.
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
}

}   // namespace
