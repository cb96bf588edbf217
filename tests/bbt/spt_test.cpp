// "Skip in Partitions with Table" through BadBlockMgr: the pair map, the
// patched loader-table pages byte for byte (values from the test's own pair
// map, codes from a bitwise reference) on this system's page form and on a
// 4096 + 128-byte form that holds every field, and the set-up refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Bch.h"
#include "LoaderTableRef.h"
#include "SchemeHarness.h"

namespace {

using loadertable::RefLoaderCode;
using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;

TEST(LoaderTableCode, Vectors)
{
    std::vector<uint8_t> in(515, 0xFF), out(13);
    const std::vector<uint8_t> ff = {0xc5, 0x27, 0xb4, 0xb1, 0xff, 0xf9, 0xd5, 0xaa, 0x7b, 0xf6, 0xf9, 0x83, 0x43};
    Ecc_13B_BCH(in.data(), out.data(), 515);
    EXPECT_EQ(out, ff);
    EXPECT_EQ(RefLoaderCode(in.data()), ff);
    std::fill(in.begin(), in.end(), 0);
    in[0] = 0x01;
    const std::vector<uint8_t> one = {0xc5, 0x74, 0x2d, 0x4e, 0x6c, 0x48, 0x24, 0xfe, 0xa4, 0xd0, 0x98, 0x62, 0x56};
    Ecc_13B_BCH(in.data(), out.data(), 515);
    EXPECT_EQ(out, one);
    EXPECT_EQ(RefLoaderCode(in.data()), one);
}

// The patched page `page` of table block `block` as the test builds it.
std::vector<uint8_t> Expected(SchemeHarness& h, uint32_t block, uint32_t page, const std::vector<uint32_t>& bad,
                              uint32_t good, uint32_t badc, uint32_t free_pairs, bool free_page)
{
    const SchemeGeometry& g = h.Geometry();
    return loadertable::Patched(h.StampedPage(block, page), g.main_words * g.data_width / 8, g.pages_per_blk, block,
                                page, bad, good, badc, free_pairs, free_page);
}

using testsupport::Logged;

// Default settings on this system's part: pairs one to one without bad
// blocks, blocks 0..63 not programmed, the range ending 208 blocks early; a
// bad block moves every later pair by two.
TEST(PartitionTable, PairsAndSelection)
{
    SchemeHarness h(SchemeGeometry::Device());
    ASSERT_NE(h.Build(183), nullptr);
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 3888u);
    for (uint32_t b = 0; b < 70; b++)
        EXPECT_EQ(h.Host().Selected(1, b), b >= 64) << b;
    EXPECT_FALSE(h.PowerUp({{}, {65}, {66, 67}, {3}}));
    EXPECT_EQ(h.Translate(64), (Dev{64, 66, 64, 64}));
    EXPECT_EQ(h.Translate(65), (Dev{65, 67, 65, 65}));
    EXPECT_EQ(h.Translate(66), (Dev{66, 68, 68, 66}));
    EXPECT_EQ(h.Translate(2), (Dev{2, 2, 2, 4}));
    EXPECT_EQ(h.Translate(1000), (Dev{1000, 1002, 1002, 1000}));
}

// The table pages on this system's part: every field that fits, the two
// counts past the 2112-byte page left out with one line.
TEST(PartitionTable, PatchedPagesOnThisPart)
{
    SchemeHarness h(SchemeGeometry::Device());
    ASSERT_NE(h.Build(183), nullptr);
    const std::vector<std::vector<uint32_t>> bad = {{}, {65}, {}, {}};
    EXPECT_FALSE(h.PowerUp(bad));
    ImagePageInfo win = h.Window(64, 8);
    const uint32_t pb = h.Geometry().PageBytes();
    for (uint32_t block = 64; block < 72; block++)
        for (uint32_t page : {0u, 1u, 62u, 63u}) {
            SCOPED_TRACE("block " + std::to_string(block) + " page " + std::to_string(page));
            SchemeHarness::PageData pd = h.Page(block, page, win);
            ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (int s : {0, 1}) {
                std::vector<uint8_t> want = Expected(h, block, page, bad[s], 0, 0, 0, false);
                ASSERT_NE(pd.data[s], nullptr);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), pd.data[s])) << s;
            }
        }
    EXPECT_TRUE(Logged(h.Host(), "Loader table fields past the page are not written: 3284, 3288\n"));
    EXPECT_EQ(pb, 2112u);
}

// The whole layout on 4096 + 128-byte pages, 128 pages a block: the counts,
// and on page 86 of blocks T + 6 and T + 7 the free-pair list with every
// sector's code.
TEST(PartitionTable, FullLayoutOnLargePages)
{
    SchemeGeometry g = SchemeGeometry::Page(4096, 128, 8);
    g.dev_blocks = 4096;
    g.img_blocks = 4096;
    g.pages_per_blk = 128;
    g.blk_bad_max = 20;
    SchemeHarness h(g);
    ASSERT_NE(h.Build(183), nullptr);
    const std::vector<std::vector<uint32_t>> bad = {{}, {65}, {66, 67, 4000}, {}};
    EXPECT_FALSE(h.PowerUp(bad));
    ImagePageInfo win = h.Window(64, 8);
    struct Want {
        uint32_t good, bad, free_pairs;
    } counts[] = {{4032, 0, 104}, {4030, 2, 103}, {4028, 4, 102}};
    for (uint32_t block : {64u, 70u, 71u})
        for (uint32_t page : {0u, 1u, 86u, 87u, 88u}) {
            SCOPED_TRACE("block " + std::to_string(block) + " page " + std::to_string(page));
            SchemeHarness::PageData pd = h.Page(block, page, win);
            const bool patched = block < 70 || page / 2 < 44;
            for (int s = 0; s < 3; s++) {
                ASSERT_NE(pd.data[s], nullptr);
                if (!patched) {
                    std::vector<uint8_t> plain = h.StampedPage(block, page);
                    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), pd.data[s])) << s;
                    continue;
                }
                std::vector<uint8_t> want = Expected(h, block, page, bad[s], counts[s].good, counts[s].bad,
                                                     counts[s].free_pairs, block >= 70 && page == 86);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), pd.data[s])) << s;
            }
        }
    EXPECT_FALSE(Logged(h.Host(), "Loader table fields past the page are not written: 3284, 3288\n"));
}

TEST(PartitionTable, SetUpRefusals)
{
    struct Case {
        std::vector<std::pair<std::string, uint32_t>> settings;
        std::string text;
    } cases[] = {
        {{{"SPWT:Table Partition Start Block", 63}}, "SPWT: the table and data partitions must start on an even block."},
        {{{"SPWT:Data Partition Start Block", 113}}, "SPWT: the table and data partitions must start on an even block."},
        {{{"SPWT:Free Block Numer", 4030}}, "SPWT: the free blocks leave no table partition."},
        {{{"SPWT:Data Partition Start Block", 2082}}, "SPWT: the loader table names blocks past the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(SchemeGeometry::Device());
        for (const auto& s : c.settings)
            h.Host().Set(s.first, s.second);
        HostFault f = CatchHostFault([&] { h.Build(183); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

}   // namespace
