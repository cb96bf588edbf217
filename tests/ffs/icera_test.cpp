// "BBM ICERA" through BadBlockMgr in the scheme harness: its set-up
// refusals, partitions skipped on their own, a bad header copy, and bitmaps
// read back as untrusted input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Hamming.h"
#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

const uint32_t kId = 152;

TEST(Icera, SetupRefusals)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> settings;
        uint32_t img_blocks;
        const char* text;
    } cases[] = {
        {"header allowance of H - 1", {{"ICERA: Max BB in Header Area", 3}}, 32, "Too many BB allowed in header area!"},
        {"file system inside the boot copies", {{"ICERA: Filesystem Start Block", 7}}, 32, "Filesystem start block error"},
        {"file system past the device", {{"ICERA: Filesystem Start Block", 0xFFFFFF00u}}, 32,
         "Filesystem start block error"},
        {"partitions overlap",
         {{"ICERA: Filesystem 2nd Partition Start Block", 30}, {"ICERA: Filesystem 1st Partition Blocks", 20}},
         48,
         "FS partition settings overlapped!"},
        {"image larger than the device", {}, 65, "Image blks exceed device blks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeGeometry g;
        g.img_blocks = c.img_blocks;
        SchemeHarness h(g);
        for (const auto& kv : c.settings)
            h.Host().Set(kv.first, kv.second);
        HostFault f = CatchHostFault([&] { h.Build(kId); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

// Second partition from 40: a bad block in the first partition moves only
// the first partition's blocks; blocks 36..39 are outside both and left out.
TEST(Icera, PartitionsSkipOnTheirOwn)
{
    SchemeGeometry g;
    g.img_blocks = 56;   // P = min(56, 64 - 8) = 56
    SchemeHarness h(g);
    h.Host().Set("ICERA: Filesystem 2nd Partition Start Block", 40);
    h.Host().Set("ICERA: Filesystem 1st Partition Blocks", 20);
    ASSERT_NE(h.Build(kId), nullptr);
    EXPECT_FALSE(h.PowerUp({{17}, {}, {}, {}}));
    EXPECT_EQ(h.Translate(16)[0], 16u);
    EXPECT_EQ(h.Translate(17)[0], 18u);
    EXPECT_EQ(h.Translate(40)[0], 40u);
    EXPECT_EQ(h.Translate(17)[1], 17u);
    for (uint32_t b = 36; b < 40; b++)
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    // Five bad blocks in 16..39 exceed the first partition's four spare
    // blocks (40 - 16 - 20).
    EXPECT_FALSE(h.PowerUp({{}, {}, {20, 21, 22, 23, 24}, {}}));
    EXPECT_EQ(h.Host().evtlog.back(),
              "There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n");
}

// With one bad header copy allowed, a copy bad on a socket takes no data
// there on any page; the other sockets get their own pages.
TEST(Icera, BadHeaderCopyTakesNothing)
{
    SchemeHarness h;
    h.Host().Set("ICERA: Max BB in Header Area", 1);
    BadBlockMgr* s = h.Build(kId);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
    EXPECT_FALSE(h.PowerUp({{1}, {}, {}, {}}));
    ImagePageInfo win = h.Window(0, 4);
    for (uint32_t p = 0; p < h.Geometry().pages_per_blk; p++) {
        SCOPED_TRACE(p);
        testsupport::SchemeHarness::PageData pd = h.Page(1, p, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(pd.data[0], nullptr);
        EXPECT_NE(pd.data[1], nullptr);
    }
    testsupport::SchemeHarness::PageData pd = h.Page(2, 0, win);
    ASSERT_NE(pd.data[0], nullptr);
    EXPECT_NE(pd.data[0], pd.data[1]);   // each socket's own header
}

// The page in bus order (x16) with bits for blocks 3 and 100 (past the
// 64-block device) and valid fragment ECCs.
std::vector<uint8_t> Bitmap(const SchemeGeometry& g, bool valid)
{
    std::vector<uint8_t> page(g.PageBytes(), 0x00);
    uint32_t main = g.main_words * 2;
    std::fill(page.begin() + main, page.end(), 0xFF);
    page[0] = 0x08;
    page[12] = 0x10;
    for (uint32_t j = 0; j < page.size() / 528; j++) {
        size_t at = main + 16 * j + 8;
        page[at] = page[at + 1] = 0;
        uint16_t e = mphalnand_ECCCalculate(page.data() + 528 * j, 528);
        page[at] = static_cast<uint8_t>(e);
        page[at + 1] = static_cast<uint8_t>(e >> 8);
    }
    if (!valid)
        page[5] ^= 0x40;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
    return page;
}

TEST(Icera, ReadBackTakesOnlyAWholeValidSet)
{
    SchemeHarness h;
    h.SetActiveSockets(0x3);
    BadBlockMgr* s = h.Build(kId);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->BB_QueryStyle(), 2);
    ASSERT_EQ(s->BB_TableGetNumPages(), 4);
    std::vector<uint8_t> good = Bitmap(h.Geometry(), true), bad = Bitmap(h.Geometry(), false);
    uint16_t* data[4] = {reinterpret_cast<uint16_t*>(good.data()), reinterpret_cast<uint16_t*>(good.data()), 0, 0};
    std::vector<uint8_t> info(h.Geometry().dev_blocks, 0);

    s->BB_InitialHandleBBMark();
    for (int i = 0; i < 4; i++) {
        int block = 0, page = 0;
        s->BB_TableQueryPage(i, block, page);
        EXPECT_EQ(block, i);
        EXPECT_EQ(page, 1);
        EXPECT_EQ(s->BB_TableAnalyzeResult(i, data), 1);
    }
    ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    for (uint32_t b = 0; b < info.size(); b++)
        EXPECT_EQ(info[b], b == 3 ? 0x3 : 0x0) << b;

    // Three pages are not a set.
    s->BB_InitialHandleBBMark();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(s->BB_TableAnalyzeResult(i, data), 1);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);

    // One socket's bad ECC ends the read-back.
    data[1] = reinterpret_cast<uint16_t*>(bad.data());
    s->BB_InitialHandleBBMark();
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, data), 0);
    EXPECT_EQ(h.Host().evtlog.back(), "BB_TableAnalyzeResult ECC mismatch!\n");
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
}

}  // namespace
