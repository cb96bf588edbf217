// "Motorola NAND": replacements from the bottom of the pool, the five table
// blocks from the device's top, the BBT and BBM pages with their codes and
// markers, and the special bad-block-mark map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Hamming.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

const uint32_t kMotorola = 0xAE;

// 64 blocks of 4 pages, R = 8, the image the size of the device: T = 56,
// user blocks 0..50, tables at image blocks 51..55, pool 51..63.
SchemeGeometry Moto(uint32_t data_width)
{
    SchemeGeometry g = SchemeGeometry::Page(2048 * 8 / data_width, 64 * 8 / data_width, data_width);
    g.img_blocks = g.dev_blocks;
    return g;
}

// The spare of a table page from the layout: 0xFF, the sector codes from
// spare byte 40, on page 0 byte 1 = 0x00 and the marker at the page's end.
void PlaceSpare(std::vector<uint8_t>& page, uint32_t width, const char* marker)
{
    std::fill(page.begin() + 2048, page.end(), 0xFF);
    if (width == 8) {
        for (int j = 0; j < 4; j++)
            ECC_Hamming_3BYTE(&page[512 * j], &page[2048 + 40 + 3 * j], 1);
    } else {
        for (int k = 0; k < 2; k++) {
            uint8_t a[3], b[3];
            ECC_Hamming_3BYTE(&page[1024 * k], a, 2);
            ECC_Hamming_3BYTE(&page[1024 * k + 512], b, 2);
            const uint8_t six[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
            std::copy(six, six + 6, page.begin() + 2048 + 40 + 6 * k);
        }
    }
    if (marker) {
        page[2048 + 1] = 0x00;
        std::memcpy(&page[page.size() - 4], marker, 4);
    }
}

TEST(Motorola, TablesAndReplacementsOfEverySocket)
{
    SchemeGeometry g = Moto(16);
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kMotorola);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 56u);
    // Socket 2: 62 bad moves its tables down; 53, a pool block, is marked in
    // the BBT only. Socket 3: 51 bad pushes 10's replacement up.
    EXPECT_FALSE(h.PowerUp({{}, {10, 20}, {53, 62}, {10, 51}}));
    for (uint32_t b : {56u, 63u}) {
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
        EXPECT_TRUE(h.Host().Selected(0, b)) << b;
    }
    EXPECT_TRUE(h.Host().Selected(1, 51));
    EXPECT_EQ(h.Translate(10), (Dev{{10, 51, 10, 52}}));
    EXPECT_EQ(h.Translate(20), (Dev{{20, 52, 20, 20}}));
    EXPECT_EQ(h.Translate(51), (Dev{{63, 63, 63, 63}}));   // NFI
    EXPECT_EQ(h.Translate(52), (Dev{{62, 62, 61, 62}}));   // BBT copy 0
    EXPECT_EQ(h.Translate(55), (Dev{{59, 59, 58, 59}}));   // BBM copy 1

    ImagePageInfo win = h.Window(51, 5);
    // Socket 1's BBT: block 10 in bus word 1 (0xFFCF), 20 in word 2 (0xFCFF).
    std::vector<uint8_t> bbt(2112, 0xFF);
    bbt[3] = 0xCF;
    bbt[4] = 0xFC;
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (uint32_t b = 51; b < 54; b++) {
        SCOPED_TRACE(b);
        auto pd = h.Page(b, 0, win);
        ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        std::vector<uint8_t> want = bbt;
        PlaceSpare(want, 16, markers[b - 51]);
        EXPECT_EQ(Bytes(pd.data[1], 2112), want);
        std::vector<uint8_t> clean(2112, 0xFF);
        PlaceSpare(clean, 16, markers[b - 51]);
        EXPECT_EQ(Bytes(pd.data[0], 2112), clean);
    }
    // Socket 1's BBM: block 10 at bytes 20..21 = pool place 0, block 20 at
    // 40..41 = place 1. Socket 3: block 10 takes place 1.
    std::vector<uint8_t> bbm(2112, 0xFF);
    bbm[20] = 0x00;
    bbm[21] = 0x00;
    bbm[40] = 0x00;
    bbm[41] = 0x01;
    for (uint32_t b = 54; b < 56; b++) {
        SCOPED_TRACE(b);
        auto pd = h.Page(b, 0, win);
        std::vector<uint8_t> want = bbm;
        PlaceSpare(want, 16, markers[b - 51]);
        EXPECT_EQ(Bytes(pd.data[1], 2112), want);
        std::vector<uint8_t> s3(2112, 0xFF);
        s3[20] = 0x00;
        s3[21] = 0x01;
        PlaceSpare(s3, 16, markers[b - 51]);
        EXPECT_EQ(Bytes(pd.data[3], 2112), s3);
        // Past the table's one page: erased pages, no code, no marker.
        auto blank = h.Page(b, 1, win);
        EXPECT_EQ(Bytes(blank.data[1], 2112), std::vector<uint8_t>(2112, 0xFF));
    }
    // Socket 2's BBT marks the pool block 53 and the bad top block 62.
    auto pd = h.Page(52, 0, win);
    std::vector<uint8_t> s2(2112, 0xFF);
    s2[12] = 0xF3;   // block 53: word 6, bits 10..11 -> 0xF3FF, high byte first
    s2[14] = 0xCF;   // block 62: word 7, bits 12..13 -> 0xCFFF
    PlaceSpare(s2, 16, "bB0t");
    EXPECT_EQ(Bytes(pd.data[2], 2112), s2);
    // User blocks are the image's.
    ImagePageInfo user = h.Window(0, 1);
    EXPECT_EQ(h.Page(0, 0, user).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Motorola, AnEightBitTableKeepsItsBytesInOrder)
{
    SchemeGeometry g = Moto(8);
    SchemeHarness h(g);
    h.Build(kMotorola);
    EXPECT_FALSE(h.PowerUp({{5, 9}}));
    ImagePageInfo win = h.Window(51, 5);
    std::vector<uint8_t> bbt(2112, 0xFF);
    bbt[1] = 0xF3;   // block 5: byte 1, bits 2..3
    bbt[2] = 0xF3;   // block 9: byte 2, bits 2..3
    PlaceSpare(bbt, 8, "bB0t");
    EXPECT_EQ(Bytes(h.Page(52, 0, win).data[0], 2112), bbt);
    std::vector<uint8_t> bbm(2112, 0xFF);
    bbm[10] = 0x00;   // block 5, place 0, low byte first
    bbm[11] = 0x00;
    bbm[18] = 0x01;   // block 9, place 1
    bbm[19] = 0x00;
    PlaceSpare(bbm, 8, "m1Bb");
    EXPECT_EQ(Bytes(h.Page(55, 0, win).data[0], 2112), bbm);
}

TEST(Motorola, TheMarkMapFollowsTheSettings)
{
    struct Case {
        uint32_t width;
        std::map<std::string, uint32_t> features;
        std::map<int, uint16_t> codes;   // entries other than 0 (skip)
    } cases[] = {
        {16, {}, {{0, 1}}},
        {8, {}, {{0, 3}}},
        {16, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 0}, {"Bad Block Mark Masks", 2}}, {{0, 5}}},
        {16,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 1}},
         {{0, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        SchemeHarness h(Moto(c.width));
        SetFeatures(h, c.features);
        BadBlockMgr* s = h.Build(kMotorola);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const uint16_t* map = s->GetSpecialBBmark();
        for (int i = 0; i < 63; i++)
            EXPECT_EQ(map[i], c.codes.count(i) ? c.codes.at(i) : 0) << i;
        EXPECT_EQ(map[63], 15);
    }
}

TEST(Motorola, SetUpsThatCannotWorkAreRefused)
{
    std::vector<Refusal> cases = {
        {"image past the device", Moto(16), {}, "Image blks exceed device blks"},
        {"more blocks than one BBM block holds", Moto(16), {}, "BBM table is larger than one block"},
        {"short image", Moto(16), {}, "Image blks too few for the Motorola table blocks"},
        {"one sector on a 16-bit bus",
         SchemeGeometry::Page(256, 32, 16),
         {},
         "Motorola tables need whole 512-byte sectors, in pairs on a 16-bit bus"},
        {"small spare", SchemeGeometry::Page(1024, 16, 16), {}, "Spare area too small for the Motorola table codes"},
        {"BBM short of the device", SchemeGeometry::Page(512, 64, 8), {}, "BBM table is larger than one block"},
        {"marker offset past the map",
         Moto(16),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         "Invalid setting for \"Bad Block Marker Offset\""},
    };
    cases[0].g.img_blocks = 65;
    cases[1].g.dev_blocks = cases[1].g.img_blocks = 8193;
    cases[2].g.img_blocks = 12;                            // R + 5 = 13
    cases[5].g.dev_blocks = cases[5].g.img_blocks = 300;   // 1 page of 512 bytes for 600
    ExpectRefusals(kMotorola, cases);
}

}   // namespace
