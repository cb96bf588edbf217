// "HYUNDAI": a pool of 20 blocks per 1024 below the last two blocks, used
// from the top down, and the table page in both table copies.
#include <gtest/gtest.h>

#include <string>

#include "Hamming.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

const uint32_t kHyundai = 0xDA;

// D blocks of 4 pages, 2048 + 64 bytes, x16.
SchemeGeometry Hyundai(uint32_t dev_blocks)
{
    SchemeGeometry g = WholeImage(dev_blocks);
    g.blk_bad_max = 80;
    return g;
}

// The table page from the layout: 81 7E, count, pairs, 0xFF; the spare's
// first 64 bytes 0xFF but the code of bytes 0..511 at 6..8.
std::vector<uint8_t> TablePage(uint32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    std::vector<uint8_t> v(2112, 0xFF);
    v[0] = 0x81;
    v[1] = 0x7E;
    v[2] = static_cast<uint8_t>(count);
    v[3] = static_cast<uint8_t>(count >> 8);
    for (size_t n = 0; n < pairs.size(); n++) {
        v[4 + 4 * n] = static_cast<uint8_t>(pairs[n].first);
        v[5 + 4 * n] = static_cast<uint8_t>(pairs[n].first >> 8);
        v[6 + 4 * n] = static_cast<uint8_t>(pairs[n].second);
        v[7 + 4 * n] = static_cast<uint8_t>(pairs[n].second >> 8);
    }
    Calculate_ECC(v.data(), &v[2048 + 6]);
    return v;
}

TEST(Hyundai, EverySocketGetsItsPoolBlocksAndItsTable)
{
    SchemeHarness h(Hyundai(4096));   // pool 4015..4093 below 4094, 4095
    BadBlockMgr* s = h.Build(kHyundai);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Logged(h.Host(), "Device Total Blocks=4096, Reserved Area Blocks = 80"));
    EXPECT_TRUE(Logged(h.Host(), "User Block Start=0"));
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
    for (uint32_t b : {4014u, 4093u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    for (uint32_t b : {4013u, 4094u, 4095u})
        EXPECT_TRUE(h.Host().Selected(1, b)) << b;
    // Socket 0: 4093 (the top of the pool) is bad and passed over. Socket 3:
    // 4020, a bad pool block below the search, is listed with 0.
    EXPECT_FALSE(h.PowerUp({{5, 6, 4093}, {}, {4014}, {9, 4020}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    EXPECT_EQ(h.Translate(5), (Dev{{4092, 5, 5, 5}}));
    EXPECT_EQ(h.Translate(6), (Dev{{4091, 6, 6, 6}}));
    EXPECT_EQ(h.Translate(9), (Dev{{9, 9, 9, 4093}}));
    // The last user block takes a replacement too.
    EXPECT_EQ(h.Translate(4014), (Dev{{4014, 4014, 4093, 4014}}));
    EXPECT_EQ(h.Translate(4095), (Dev{{4095, 4095, 4095, 4095}}));

    ImagePageInfo win = h.Window(4094, 2);
    for (uint32_t blk : {4094u, 4095u}) {
        SCOPED_TRACE(blk);
        auto pd = h.Page(blk, 0, win);
        ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(Bytes(pd.data[0], 4), (std::vector<uint8_t>{0x81, 0x7E, 0x03, 0x00}));
        EXPECT_EQ(Bytes(pd.data[0], 2112), TablePage(3, {{5, 4092}, {6, 4091}, {4093, 0}}));
        EXPECT_EQ(Bytes(pd.data[1], 2112), TablePage(0, {}));
        EXPECT_EQ(Bytes(pd.data[2], 2112), TablePage(1, {{4014, 4093}}));
        EXPECT_EQ(Bytes(pd.data[3], 2112), TablePage(1, {{9, 4093}, {4020, 0}}));
        // The other pages of the table blocks are the image's.
        auto other = h.Page(blk, 1, win);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(Bytes(other.data[0], 2112), h.StampedPage(blk, 1));
    }
}

TEST(Hyundai, ABadTableBlockOrAnEmptyPoolFailsTheSocket)
{
    for (bool host_goes_on : {true, false}) {
        SCOPED_TRACE(host_goes_on);
        SchemeHarness h(Hyundai(1024));   // pool 1003..1021, 19 blocks
        h.Host().fail_answer_default = host_goes_on;
        h.Build(kHyundai);
        std::vector<uint32_t> twenty;
        for (uint32_t b = 1; b <= 20; b++)
            twenty.push_back(b);
        EXPECT_EQ(h.PowerUp({{1022}, {}, twenty, {}}), !host_goes_on);
        EXPECT_TRUE(Logged(h.Host(), "No good block for the table area on Skt4"));
        ASSERT_GE(h.Host().fail_reports.size(), 1u);
        EXPECT_EQ(h.Host().fail_reports[0], (FailReport{6, 1, 0, 1, host_goes_on}));
        if (!host_goes_on)
            continue;
        EXPECT_TRUE(Logged(h.Host(), "No good reserved block left for block 20 on Skt2"));
        ASSERT_EQ(h.Host().fail_reports.size(), 2u);
        EXPECT_EQ(h.Host().fail_reports[1], (FailReport{6, 4, 0, 1, true}));
        // Refused sockets keep their blocks in place, never block 0, and get
        // no table.
        EXPECT_EQ(h.Translate(20), (Dev{{20, 20, 20, 20}}));
        EXPECT_EQ(h.Translate(1), (Dev{{1, 1, 1, 1}}));
        ImagePageInfo win = h.Window(1022, 1);
        auto pd = h.Page(1022, 0, win);
        EXPECT_EQ(pd.data[0], nullptr);
        EXPECT_EQ(pd.data[2], nullptr);
        EXPECT_EQ(Bytes(pd.data[1], 4), (std::vector<uint8_t>{0x81, 0x7E, 0x00, 0x00}));
    }
}

TEST(Hyundai, SetUpsThatCannotWorkAreRefused)
{
    std::vector<Refusal> cases = {
        {"image past the device", Hyundai(1024), {}, "Image blks exceed device blks"},
        {"no user block", Hyundai(2), {}, "UBA start block is in RBA area."},
        {"list past the main area", Hyundai(8192), {}, "No Enough space for the BB table\n"},
        {"spare short of the spare image", Hyundai(1024), {}, "No Enough space for the BB table\n"},
    };
    cases[0].g.img_blocks = 1025;
    cases[2].g.main_words = 256;   // 512 bytes hold 127 pairs; 8192 blocks allow 160
    cases[2].g.blk_bad_max = 200;
    cases[3].g.spare_words = 16;
    ExpectRefusals(kHyundai, cases);
}

}   // namespace
