// "WSP NAND Training": replacements from the bottom of the reserved area,
// the two table copies on the highest good blocks, the patched table pages.
#include <gtest/gtest.h>

#include <string>

#include "Hamming.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

const uint32_t kWsp = 0x94;

// 64 blocks of 8 pages, 512 main bytes, the image the size of the device.
SchemeGeometry Wsp(uint32_t data_width)
{
    SchemeGeometry g = SchemeGeometry::Page(512 * 8 / data_width, 16 * 8 / data_width, data_width);
    g.img_blocks = g.dev_blocks;
    g.pages_per_blk = 8;
    return g;
}

void Features(SchemeHarness& h, uint32_t bbt, uint32_t mask)
{
    h.Host().Set("Bad Block Table Size", bbt);
    h.Host().Set("Bit Mask Table Size", mask);
}

TEST(Wsp, ReplacementsFromTheBottomAndTablesOnTheHighestGoodBlocks)
{
    SchemeGeometry g = Wsp(8);
    SchemeHarness h(g);
    Features(h, 10, 7);   // reserved area 52..63, user blocks 0..51
    BadBlockMgr* s = h.Build(kWsp);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 64u);
    for (uint32_t b : {52u, 61u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    for (uint32_t b : {51u, 62u, 63u})
        EXPECT_TRUE(h.Host().Selected(1, b)) << b;
    // Socket 1: bad reserved block 52 is passed over. Socket 2: 63 is bad.
    EXPECT_FALSE(h.PowerUp({{}, {7, 30, 52}, {63}}));
    EXPECT_EQ(h.Translate(7), (Dev{{7, 53, 7, 7}}));
    EXPECT_EQ(h.Translate(30), (Dev{{30, 54, 30, 30}}));
    EXPECT_EQ(h.Translate(63), (Dev{{63, 63, 62, 63}}));
    EXPECT_EQ(h.Translate(62), (Dev{{62, 62, 61, 62}}));

    ImagePageInfo win = h.Window(62, 2);
    for (uint32_t blk : {62u, 63u}) {
        SCOPED_TRACE(blk);
        auto p0 = h.Page(blk, 0, win);
        ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        std::vector<uint8_t> want = h.StampedPage(blk, 0);
        want[12] = 52;   // next free block, socket 0 and 2
        want[13] = 0;
        EXPECT_EQ(Bytes(p0.data[0], g.PageBytes()), want);
        EXPECT_EQ(Bytes(p0.data[2], g.PageBytes()), want);
        want[12] = 55;
        EXPECT_EQ(Bytes(p0.data[1], g.PageBytes()), want);

        auto p3 = h.Page(blk, 3, win);
        want = h.StampedPage(blk, 3);
        for (int i = 0; i < 7; i++)
            want[i] = 0xFF;
        EXPECT_EQ(Bytes(p3.data[0], g.PageBytes()), want);
        want[0] = 0x7F;   // block 7
        want[3] = 0xBF;   // block 30: byte 3, bit 6
        EXPECT_EQ(Bytes(p3.data[1], g.PageBytes()), want);

        auto p4 = h.Page(blk, 4, win);
        want = h.StampedPage(blk, 4);
        const uint8_t list[10] = {0x07, 0x00, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::copy(list, list + 10, want.begin());
        EXPECT_EQ(Bytes(p4.data[1], g.PageBytes()), want);

        // Pages 1, 2 and after the list are the image's.
        for (uint32_t page : {1u, 2u, 5u}) {
            auto other = h.Page(blk, page, win);
            EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
            EXPECT_EQ(Bytes(other.data[0], g.PageBytes()), h.StampedPage(blk, page));
        }
    }
}

TEST(Wsp, OnASixteenBitBusThePatchIsInTheReadersOrder)
{
    SchemeGeometry g = Wsp(16);
    SchemeHarness h(g);
    Features(h, 10, 7);
    h.Build(kWsp);
    EXPECT_FALSE(h.PowerUp({{0x09}}));
    ImagePageInfo win = h.Window(63, 1);
    std::vector<uint8_t> want = h.StampedPage(63, 0);
    want[12] = 0x00;   // 53 = 0x0035, low byte first as the reader sees the words
    want[13] = 0x35;
    EXPECT_EQ(Bytes(h.Page(63, 0, win).data[0], g.PageBytes()), want);
    want = h.StampedPage(63, 4);
    const uint8_t list[10] = {0x00, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(list, list + 10, want.begin());
    EXPECT_EQ(Bytes(h.Page(63, 4, win).data[0], g.PageBytes()), want);
}

TEST(Wsp, LargePagesCarryTheChunkCodesInTheReadersOrder)
{
    SchemeGeometry g = SchemeGeometry::Device();   // 4096 blocks, 2048 + 64 bytes, x16
    SchemeHarness h(g);
    Features(h, 10, 512);   // reserved area 4084..4095
    h.Build(kWsp);
    EXPECT_FALSE(h.PowerUp({{}, {}, {77}}));
    EXPECT_EQ(h.Translate(77), (Dev{{77, 77, 4084, 77}}));
    ImagePageInfo win = h.Window(4095, 1);
    for (uint32_t page : {0u, 3u, 4u}) {
        SCOPED_TRACE(page);
        // The reader's view: the buffer with every pair exchanged.
        std::vector<uint8_t> want = remaptest::StreamToBuffer(h.StampedPage(4095, page), 16);
        if (page == 0) {
            want[12] = 0xF5;   // 4085
            want[13] = 0x0F;
        } else if (page == 3) {
            std::fill(want.begin(), want.begin() + 512, 0xFF);
            want[9] = 0xDF;   // block 77: byte 9, bit 5
        } else {
            std::fill(want.begin(), want.begin() + 10, 0xFF);
            want[0] = 0x4D;
            want[1] = 0x00;
        }
        UpdateECCLargeBlk(want.data(), want.data() + 2048);
        EXPECT_EQ(Bytes(h.Page(4095, page, win).data[2], g.PageBytes()), remaptest::StreamToBuffer(want, 16));
    }
    // The chunk code of a chunk holding only bit 0 of its byte 0.
    std::vector<uint8_t> chunk(256, 0x00);
    chunk[0] = 0x01;
    uint8_t out[4];
    UpdateECCLargeBlkChunk(chunk.data(), out);
    EXPECT_EQ(Bytes(out, 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x07}));
}

TEST(Wsp, MoreBadUserBlocksThanTheTableHoldsFailTheSocket)
{
    for (bool host_goes_on : {true, false}) {
        SCOPED_TRACE(host_goes_on);
        SchemeHarness h(Wsp(8));
        h.Host().fail_answer_default = host_goes_on;
        Features(h, 4, 8);   // the table holds 2 entries
        h.Build(kWsp);
        EXPECT_EQ(h.PowerUp({{1, 2}, {}, {}, {1, 2, 3}}), !host_goes_on);
        EXPECT_TRUE(RefusedOnce(h.Host(), "Bad block Table overflow : 3 bad blocks on DUT4 \n", FailReport{6, 8, 0, 1, host_goes_on}));
        if (!host_goes_on)
            continue;
        EXPECT_EQ(h.Translate(1), (Dev{{58, 1, 1, 1}}));
        ImagePageInfo win = h.Window(63, 1);
        EXPECT_EQ(h.Page(63, 0, win).data[3], nullptr);
    }
}

TEST(Wsp, SetUpsThatCannotWorkAreRefused)
{
    std::vector<Refusal> cases = {
        {"no table size", Wsp(8), {{"Bit Mask Table Size", 8}}, "Missing parameter: Bad Block Table Size"},
        {"no mask size", Wsp(8), {{"Bad Block Table Size", 8}}, "Missing parameter: Bit Mask Table Size"},
        {"no user block",
         Wsp(8),
         {{"Bad Block Table Size", 62}, {"Bit Mask Table Size", 8}},
         "UBA start block is in RBA area."},
        {"mask short of the user blocks",
         Wsp(8),
         {{"Bad Block Table Size", 10}, {"Bit Mask Table Size", 6}},
         "the value of 'Bit Mask Table Size' is over range!"},
        {"mask past its page",
         Wsp(8),
         {{"Bad Block Table Size", 10}, {"Bit Mask Table Size", 513}},
         "the value of 'Bit Mask Table Size' is over range!"},
        {"list past the block",
         Wsp(8),
         {{"Bad Block Table Size", 1026}, {"Bit Mask Table Size", 128}},
         "the value of 'Bad Block Table Size' is over range!"},
        {"image shorter than the device",
         Wsp(8),
         {{"Bad Block Table Size", 10}, {"Bit Mask Table Size", 8}},
         "Image blks must equal device blks for the WSP tables"},
        {"image past the device",
         Wsp(8),
         {{"Bad Block Table Size", 10}, {"Bit Mask Table Size", 8}},
         "Image blks exceed device blks"},
        {"large page short of 2048 bytes",
         Wsp(8),
         {{"Bad Block Table Size", 10}, {"Bit Mask Table Size", 8}},
         "Page form not supported by the WSP table code"},
    };
    cases[5].g.dev_blocks = cases[5].g.img_blocks = 2048;
    cases[6].g.img_blocks = 63;
    cases[7].g.img_blocks = 65;
    cases[8].g.main_words = 1024;
    ExpectRefusals(kWsp, cases);
}

}   // namespace
