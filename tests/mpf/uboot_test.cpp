// "Multiple Partition Uboot" through BadBlockMgr in the scheme harness on an
// 8-bit part of 2048 + 64 bytes: its page check, its table pages against
// pages worked out by hand from the layout, and the refusals.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ImxReference.h"
#include "MpfTestSupport.h"
#include "SchemeHarness.h"

namespace {

using namespace mpftest;

typedef std::vector<uint8_t> Bytes;

SchemeGeometry Uboot(uint32_t blocks = 64, uint32_t width = 8)
{
    SchemeGeometry g = SchemeGeometry::Page(width == 8 ? 2048 : 1024, width == 8 ? 64 : 32, width);
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    return g;
}

TEST(Uboot184, PageCheckNeedsAllThreePositions)
{
    SchemeHarness h(Uboot());
    mpftest::SetParts(h.Host(), {{0, 59, 20}});
    BadBlockMgr* s = h.Build(184);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_QueryStyle(), 1);
    EXPECT_EQ(s->BB_MarkGetNumPages(7), 1);
    std::vector<uint16_t> expect(2112, 0), mask(2112, 0);
    int page = -1;
    EXPECT_EQ(s->BB_MarkQueryPage(0, 7, page, expect.data(), mask.data()), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(expect, std::vector<uint16_t>(2112, 0x00FF));
    std::vector<uint16_t> m(2112, 0x00FF);
    m[512] = m[517] = m[2048] = 0;
    EXPECT_EQ(mask, m);

    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    std::vector<uint16_t> r(2112, 0);
    r[512] = r[517] = r[2048] = 0x4;   // socket 2 at all three
    r[517] |= 0x2;                     // socket 1 at two only
    r[2048] |= 0x2;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 9, r.data()), 0);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 64, r.data()), 0) << "a block past the device is ignored";
    Bytes info(64, 0xEE);
    ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    Bytes want(64, 0);
    want[9] = 0x4;
    EXPECT_EQ(info, want);
    s->BB_InitialHandleBBMark();
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, Bytes(64, 0)) << "each scan starts afresh";
}

TEST(Uboot184, TablePagesInTheControllersChunks)
{
    SchemeHarness h(Uboot());
    mpftest::SetParts(h.Host(), {{0, 59, 20}});
    BadBlockMgr* s = h.Build(184);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(h.Host().Selected(1, 62));
    EXPECT_TRUE(h.Host().Selected(1, 63));
    ASSERT_FALSE(h.PowerUp({{5, 10}, {}, {}, {}}));
    EXPECT_EQ(h.Translate(63), (std::array<uint32_t, 4>{63, 63, 63, 63}));

    ImagePageInfo win = h.Window(62, 2);
    auto pd = h.Page(63, 0, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    Bytes p0(pd.data[0], pd.data[0] + 2112);
    Bytes p1(pd.data[1], pd.data[1] + 2112);
    // Socket 0, blocks 5 and 10: table byte 1 = F3, byte 2 = CF.
    Bytes head(512, 0xFF);
    head[1] = 0xF3;
    head[2] = 0xCF;
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 512), head);
    EXPECT_EQ(Bytes(p0.begin() + 512, p0.begin() + 519), (Bytes{0x42, 0x62, 0x74, 0x30, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(p0.begin() + 519, p0.begin() + 528), bbtref::ImxReference(p0.data()));
    EXPECT_NE(Bytes(p0.begin() + 519, p0.begin() + 528), Bytes(p1.begin() + 519, p1.begin() + 528));
    // Chunks 1 - 3 erased, with the erased code.
    EXPECT_EQ(Bytes(p1.begin() + 528, p1.end()), Bytes(2112 - 528, 0xFF));
    // The mirror.
    pd = h.Page(62, 0, win);
    EXPECT_EQ(Bytes(pd.data[2] + 512, pd.data[2] + 517), (Bytes{0x31, 0x74, 0x62, 0x42, 0x00}));
    // Pages 1 and up: erased for every socket.
    pd = h.Page(63, 1, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Bytes(pd.data[0], pd.data[0] + 2112), Bytes(2112, 0xFF));
}

TEST(Uboot184, ABadBlockInTheLastFourFailsTheSocket)
{
    SchemeHarness h(Uboot());
    mpftest::SetParts(h.Host(), {{0, 59, 20}});
    ASSERT_NE(h.Build(184), nullptr);
    h.Host().fail_reports.clear();
    EXPECT_FALSE(h.PowerUp({{}, {}, {61, 62}, {}}));
    EXPECT_TRUE(mpftest::Logged(h.Host(), "Device failed due to bad block in table area: skt:2 blkNum:61"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].op, 7u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 0x4u);
    EXPECT_EQ(h.Host().fail_reports[0].address, 0u);
    EXPECT_EQ(h.Host().fail_reports[0].info, 0u);
}

TEST(Uboot184, RefusesPartsItsTableDoesNotFit)
{
    struct Case {
        uint32_t blocks;
        uint32_t width;
        const char* text;
    } cases[] = {
        {64, 16, "Bad block manager supports 8-bit parts of 2048 + 64 bytes only."},
        {8193, 8, "Bad block manager does not support creating tables larger than 1 page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(Uboot(c.blocks, c.width));
        mpftest::SetParts(h.Host(), {{0, 59, 20}});
        HostFault f = CatchHostFault([&] { h.Build(184); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    SchemeHarness ok(Uboot(8192, 8));
    mpftest::SetParts(ok.Host(), {{0, 59, 20}});
    EXPECT_NE(ok.Build(184), nullptr);
}

}   // namespace
