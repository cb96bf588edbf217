// "Skip ECC BL" (261) through the scheme harness: page 0 of block 0 byte for
// byte (the SmartMedia code worked out here from its definition), the table
// refresh and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "MpfTestSupport.h"

using namespace mpftest;

namespace {

const uint32_t kEccBl = 261;

// The SmartMedia code of 256 bytes from its definition: line parity LP(2k)
// over the bytes whose index has bit k clear, LP(2k + 1) set; column parity
// CP0 bits 0, 2, 4, 6, CP1 1, 3, 5, 7, CP2 0, 1, 4, 5, CP3 2, 3, 6, 7, CP4
// 0..3, CP5 4..7; stored complemented as LP7..LP0, LP15..LP8, CP5..CP0 << 2 | 3.
std::array<uint8_t, 3> SmartMedia(const uint8_t* d)
{
    uint32_t lp = 0, cp = 0;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t ones = __builtin_popcount(d[i]) & 1u;
        for (uint32_t k = 0; k < 8; k++)
            lp ^= ones << (2 * k + ((i >> k) & 1u));
    }
    const uint8_t cols[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (uint32_t c = 0; c < 6; c++) {
        uint32_t x = 0;
        for (uint32_t i = 0; i < 256; i++)
            x ^= __builtin_popcount(d[i] & cols[c]) & 1u;
        cp |= x << c;
    }
    return {{static_cast<uint8_t>(~lp & 0xFF), static_cast<uint8_t>(~(lp >> 8) & 0xFF),
             static_cast<uint8_t>(((~cp & 0x3F) << 2) | 3)}};
}

TEST(EccBl, TheReferenceCodeGivesTheLayoutsValues)
{
    std::vector<uint8_t> d(256, 0x00);
    EXPECT_EQ(SmartMedia(d.data()), (std::array<uint8_t, 3>{{0xFF, 0xFF, 0xFF}}));
    d.assign(256, 0xFF);
    EXPECT_EQ(SmartMedia(d.data()), (std::array<uint8_t, 3>{{0xFF, 0xFF, 0xFF}}));
    d.assign(256, 0x00);
    d[0] = 1;
    EXPECT_EQ(SmartMedia(d.data()), (std::array<uint8_t, 3>{{0xAA, 0xAA, 0xAB}}));
}

TEST(EccBl, PageZeroOfBlockZeroByteForByte)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}, {100, 399, 290}});
    BadBlockMgr* s = h.Build(kEccBl);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    // Socket index 1: block 3 bad.
    EXPECT_FALSE(h.PowerUp({{}, {3}}));
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 0, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const std::vector<uint8_t> image = h.StampedPage(0, 0);
    for (uint32_t sk = 0; sk < 4; sk++) {
        SCOPED_TRACE(sk);
        std::vector<uint8_t> want(2048 + 64, 0xFF);
        std::copy(image.begin(), image.begin() + 2048, want.begin());
        for (uint32_t i = 0; i < 32; i++)
            want[8 + i] = static_cast<uint8_t>(sk == 1 && i + 1 >= 3 ? i + 2 : i + 1);
        for (uint32_t j = 0; j < 8; j++) {
            std::array<uint8_t, 3> e = SmartMedia(want.data() + 256 * j);
            std::copy(e.begin(), e.end(), want.begin() + 2048 + 4 * j);
        }
        ASSERT_NE(pd.data[sk], nullptr);
        EXPECT_EQ(std::vector<uint8_t>(pd.data[sk], pd.data[sk] + want.size()), want);
    }
    EXPECT_EQ(pd.data[1][8], 1u);
    EXPECT_EQ(pd.data[1][10], 4u);
    // Other pages are the image's, the same for all.
    pd = h.Page(0, 1, win);
    EXPECT_EQ(std::vector<uint8_t>(pd.data[1], pd.data[1] + image.size()), h.StampedPage(0, 1));
}

TEST(EccBl, ATableEntryAbove254RefusesTheSocket)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 300;
    SchemeHarness h(g);
    mpftest::SetParts(h.Host(), {{0, 0, 1}, {1, 399, 100}});
    h.Build(kEccBl);
    // Socket index 2, bad blocks 5 .. 234: image blocks 5 .. 32 land on 235
    // .. 262, and 255 has no table entry.
    std::vector<uint32_t> bad;
    for (uint32_t b = 5; b < 235; b++)
        bad.push_back(b);
    EXPECT_FALSE(h.PowerUp({{}, {}, bad}));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 4u);
    EXPECT_EQ(h.Host().evtlog.back(), "Boot-loader table needs a block above 254 on SKT 2 \n");
    EXPECT_EQ(h.Translate(32)[2], 262u);
    // 25 bad blocks fewer: image block 32 on 237, the socket takes part.
    bad.resize(bad.size() - 25);
    h.Host().fail_reports.clear();
    EXPECT_FALSE(h.PowerUp({{}, {}, bad}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 0, win);
    EXPECT_EQ(pd.data[2][8 + 31], 237u);
    EXPECT_EQ(pd.data[0][8 + 31], 32u);
}

TEST(EccBl, SmallPagesAreRefused)
{
    SchemeHarness h(SchemeGeometry::Page(512, 16, 16));
    mpftest::SetParts(h.Host(), {{0, 9, 5}});
    HostFault f = CatchHostFault([&] { h.Build(kEccBl); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "The boot-loader page needs 2048 main and 32 spare bytes.");
}

}   // namespace
