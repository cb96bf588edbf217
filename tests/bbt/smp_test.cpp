// The page-addressed partition skips through BadBlockMgr: the table's
// conversion from pages, the selection each scheme leaves, the per-socket
// maps and their reports, and the set-up refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;
const uint32_t kNone = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;   // pages
};

void SetParts(testsupport::FakeFlashProgAPI& h, const std::vector<Part>& parts)
{
    h.Set("SMP Partition Number", static_cast<uint32_t>(parts.size()));
    for (size_t n = 0; n < parts.size(); n++) {
        std::string base = "SMP Partition " + std::to_string(n + 1) + " ";
        h.Set(base + "Start", parts[n].start);
        h.Set(base + "End", parts[n].end);
        h.Set(base + "Length", parts[n].length);
    }
}

using testsupport::SelectedRanges;

using testsupport::Logged;

// Socket s's device blocks for image blocks first .. last.
std::vector<uint32_t> MapOf(SchemeHarness& h, uint32_t s, uint32_t first, uint32_t last)
{
    std::vector<uint32_t> v;
    for (uint32_t k = first; k <= last; k++)
        v.push_back(h.Translate(k)[s]);
    return v;
}

std::vector<uint32_t> Blocks(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> v;
    for (uint32_t b = from; b <= to; b++)
        v.push_back(b);
    return v;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 64 pages a block: Start 100, End 6399, Length 3000 is blocks 1 .. 99 with
// 47 data blocks; only those stay selected, and bad blocks 3 and 5 shift
// the data on their socket.
TEST(SmpPartition, PagesBecomeBlocksAndOnlyTheDataIsSelected)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetParts(h.Host(), {{100, 6399, 3000}});
    ASSERT_NE(h.Build(66), nullptr);
    EXPECT_EQ(SelectedRanges(h.Host(), 4096), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 47}}));
    EXPECT_FALSE(h.PowerUp({{3, 5}, {}, {}, {}}));
    EXPECT_EQ(MapOf(h, 0, 1, 47), Join({1, 2, 4}, Blocks(6, 49)));
    EXPECT_EQ(MapOf(h, 1, 1, 47), Blocks(1, 47));
    EXPECT_EQ(h.Translate(0), (Dev{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(h.Translate(100), (Dev{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4096u);
    EXPECT_TRUE(h.Host().fail_reports.empty());
}

// More bad blocks in a partition than its reserve: the socket is reported
// with the partition's index from 0 and its host number, its map is still
// built and the others go on.
TEST(SmpPartition, ASocketShortInAPartitionIsReportedAndStillMapped)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetParts(h.Host(), {{100, 6399, 3000}});
    ASSERT_NE(h.Build(66), nullptr);
    std::vector<uint32_t> bad = Blocks(10, 62);   // 53 bad blocks, reserve 52
    EXPECT_FALSE(h.PowerUp({bad, {}, {}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "Not enough blocks in partition 0 on DUT4 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].op, 6u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 1u);
    EXPECT_EQ(h.Translate(10)[0], 63u);
    EXPECT_EQ(h.Translate(10)[1], 10u);
}

// The host answering the report with "stop" stops the job.
TEST(SmpPartition, AStopAnswerToTheReportStopsTheJob)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetParts(h.Host(), {{100, 6399, 3000}});
    ASSERT_NE(h.Build(66), nullptr);
    h.Host().fail_answers.push_back(false);
    EXPECT_TRUE(h.PowerUp({{}, Blocks(10, 62), {}, {}}));
}

// Number 0 deselects everything; Length 0 deselects its partition; one
// page of Length is one data block.
TEST(SmpPartition, EmptyTablesAndShortLengths)
{
    {
        SchemeHarness h(SchemeGeometry::Small());
        SetParts(h.Host(), {});
        ASSERT_NE(h.Build(66), nullptr);
        EXPECT_TRUE(SelectedRanges(h.Host(), 64).empty());
        EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
        EXPECT_EQ(h.Translate(0), (Dev{kNone, kNone, kNone, kNone}));
    }
    {
        SchemeHarness h(SchemeGeometry::Small());   // 4 pages a block
        SetParts(h.Host(), {{8, 23, 0}, {24, 39, 1}});
        ASSERT_NE(h.Build(66), nullptr);
        EXPECT_EQ(SelectedRanges(h.Host(), 64), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 6}}));
        EXPECT_FALSE(h.PowerUp({Blocks(2, 5), Blocks(6, 9), {}, {}}));
        EXPECT_TRUE(h.Host().fail_reports.size() == 1u && h.Host().fail_reports[0].skt_mask == 2u);
        EXPECT_EQ(h.Translate(6), (Dev{6, 10, 6, 6}));
    }
}

// An End in the block just past the device passes set-up and stops the
// power-up with 32; one block further is refused at set-up.
TEST(SmpPartition, AnEndPastTheDevice)
{
    {
        SchemeHarness h(SchemeGeometry::Small());
        SetParts(h.Host(), {{0, 64 * 4, 4}});
        ASSERT_NE(h.Build(66), nullptr);
        HostFault f = CatchHostFault([&] { h.PowerUp({{}, {}, {}, {}}); });
        EXPECT_EQ(f.code, 32u);
        EXPECT_EQ(f.text, "assert failed: endPart<m_dev_blocks");
    }
    {
        SchemeHarness h(SchemeGeometry::Small());
        SetParts(h.Host(), {{0, 65 * 4, 4}});
        HostFault f = CatchHostFault([&] { h.Build(66); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "Partition End Address exceeds device size.");
    }
}

// A second Initialize keeps the maps and the mark map and reads the mark
// settings no more.
TEST(SmpPartition, ASecondInitializeKeepsItsMemory)
{
    SchemeHarness h(SchemeGeometry::Small());
    SetParts(h.Host(), {{0, 31, 8}});
    BadBlockMgr* s = h.Build(66);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->HasSpecialBBmark(), 1);
    uint16_t* marks = s->GetSpecialBBmark();
    std::vector<uint16_t> codes(marks, marks + 64);
    EXPECT_EQ(codes[0], 1u);
    EXPECT_EQ(codes[63], 15u);
    int allocs = h.Host().mem_calls;
    h.Host().Set("Special BB Mark Valid", 1);
    h.Host().Set("Bad Block Marker Offset", 7);
    s->Initialize();
    EXPECT_EQ(h.Host().mem_calls, allocs);
    EXPECT_EQ(s->GetSpecialBBmark(), marks);
    EXPECT_EQ(marks[7], 0u);
}

// 120 on blocks 0..3: blocks 0..2 selected, 3 deselected; the first three
// good blocks of the partition get image block 0's pages on every socket.
TEST(SmpPartition, BootPartitionCopiesImageBlockZero)
{
    SchemeHarness h(SchemeGeometry::Small());
    const uint32_t page_bytes = h.Geometry().PageBytes();
    h.Host().image.resize(8 * 4 * page_bytes);
    for (size_t i = 0; i < h.Host().image.size(); i++)
        h.Host().image[i] = static_cast<uint8_t>(i * 7 + i / page_bytes);
    SetParts(h.Host(), {{0, 15, 999}, {16, 31, 8}});
    ASSERT_NE(h.Build(120), nullptr);
    auto sel = SelectedRanges(h.Host(), 64);
    // Blocks outside the partitions keep the host's selection.
    EXPECT_EQ(sel, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {4, 5}, {8, 63}}));
    EXPECT_FALSE(h.PowerUp({{}, {1}, {1, 2}, {}}));
    EXPECT_EQ(h.Translate(0), (Dev{0, 0, 0, 0}));
    EXPECT_EQ(h.Translate(1), (Dev{1, 2, 3, 1}));
    // The reported socket's third copy would land on partition 2's block 4.
    EXPECT_EQ(h.Translate(2), (Dev{2, 3, kNone, 2}));
    EXPECT_TRUE(Logged(h.Host(), "Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_EQ(h.Translate(8), (Dev{kNone, kNone, kNone, kNone}));
    ImagePageInfo win = h.Window(0, 4);
    for (uint32_t block : {0u, 2u})
        for (uint32_t page : {0u, 3u}) {
            SchemeHarness::PageData pd = h.Page(block, page, win);
            ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (int s = 0; s < 4; s++) {
                SCOPED_TRACE(s);
                if (block == 2 && s == 2) {
                    EXPECT_EQ(pd.data[s], nullptr);
                    continue;
                }
                ASSERT_NE(pd.data[s], nullptr);
                EXPECT_TRUE(std::equal(pd.data[s], pd.data[s] + page_bytes,
                                       h.Host().image.begin() + page * page_bytes));
            }
        }
    // A block in no partition gets no page and is not read.
    ImagePageInfo far = h.Window(8, 1);
    SchemeHarness::PageData pd = h.Page(8, 0, far);
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(pd.data[s], nullptr);
}

// 149, partition 1 = blocks 0..9 with Length 8: its reserve stays selected
// and takes image blocks 8 and 9 in the same skip; one pushed onto the next
// partition's first block gets no device block.
TEST(SmpPartition, NoBootKeepsPartitionOnesReserve)
{
    {
        SchemeHarness h(SchemeGeometry::Small());
        SetParts(h.Host(), {{0, 39, 32}});
        ASSERT_NE(h.Build(149), nullptr);
        EXPECT_TRUE(SelectedRanges(h.Host(), 64) == (std::vector<std::pair<uint32_t, uint32_t>>{{0, 63}}));
        EXPECT_FALSE(h.PowerUp({{2}, {}, {}, {}}));
        EXPECT_EQ(MapOf(h, 0, 0, 9), Join({0, 1}, Blocks(3, 10)));
        EXPECT_EQ(MapOf(h, 1, 0, 9), Blocks(0, 9));
        EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 0);
    }
    {
        SchemeHarness h(SchemeGeometry::Small());
        SetParts(h.Host(), {{0, 39, 32}, {40, 59, 8}});
        ASSERT_NE(h.Build(149), nullptr);
        EXPECT_EQ(SelectedRanges(h.Host(), 64), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 11}, {15, 63}}));
        EXPECT_FALSE(h.PowerUp({{2}, {}, {}, {}}));
        EXPECT_EQ(MapOf(h, 0, 0, 10), Join(Join({0, 1}, Blocks(3, 9)), {kNone, 10}));
    }
}

// 215's pair range, 509 .. 3708 by default, in a partition from block 500.
TEST(SmpPartition, V21PlacesTheSpecialRangeInPairs)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> expect;   // image blocks 505 .. 516
    } cases[] = {
        {"none", {}, Blocks(505, 516)},
        {"512", {512}, Join(Blocks(505, 510), Blocks(513, 518))},
        {"511 and 512", {511, 512}, Join(Blocks(505, 510), Blocks(513, 518))},
        {"506 before the range", {506}, Join({505}, Blocks(507, 517))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(SchemeGeometry::Device());
        SetParts(h.Host(), {{500 * 64, 4000 * 64 + 63, 3000 * 64}});
        ASSERT_NE(h.Build(215), nullptr);
        EXPECT_FALSE(h.PowerUp({c.bad, {}, {}, {}}));
        EXPECT_EQ(MapOf(h, 0, 505, 516), c.expect);
        EXPECT_EQ(MapOf(h, 1, 505, 516), Blocks(505, 516));
        EXPECT_TRUE(h.Host().fail_reports.empty());
    }
}

// A passed-over pair costs two blocks: one bad block in a partition with a
// reserve of one block leaves the socket short.
TEST(SmpPartition, V21CountsALostPairAsTwoBlocks)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetParts(h.Host(), {{500 * 64, 3709 * 64 + 63, 3209 * 64}, {3710 * 64, 4095 * 64, 64}});
    ASSERT_NE(h.Build(215), nullptr);
    EXPECT_FALSE(h.PowerUp({{}, {512}, {}, {100}}));
    EXPECT_TRUE(Logged(h.Host(), "Not enough blocks in partition 0 on DUT3 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    // Its last data block would land on partition 2's first block.
    EXPECT_EQ(h.Translate(3708)[1], kNone);
    EXPECT_EQ(h.Translate(3707)[1], 3709u);
    EXPECT_EQ(h.Translate(3708)[0], 3708u);
}

// A partition that holds only part of the range is placed block by block.
TEST(SmpPartition, V21PartOfTheRangeIsPlacedBlockByBlock)
{
    SchemeHarness h(SchemeGeometry::Device());
    SetParts(h.Host(), {{500 * 64, 600 * 64, 90 * 64}});
    ASSERT_NE(h.Build(215), nullptr);
    EXPECT_FALSE(h.PowerUp({{512}, {}, {}, {}}));
    EXPECT_EQ(MapOf(h, 0, 510, 513), (std::vector<uint32_t>{510, 511, 513, 514}));
}

// Set-up refusals: each ends Initialize with its code and text.
TEST(SmpPartition, SetUpRefusals)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<Part> parts;
        uint32_t number;   // kNone: parts.size()
        std::vector<std::pair<std::string, uint32_t>> extra;
        uint32_t code;
        std::string text;
        size_t work_space = 64 * 1024;
    } cases[] = {
        {"66 Number 29", 66, {}, 29, {}, 553, "Invalid setting for \"SMP Partition Number\""},
        {"120 Number 17", 120, {}, 17, {}, 553, "Invalid setting for \"SMP Partition Number\""},
        {"149 Number 17", 149, {}, 17, {}, 553, "Invalid setting for \"SMP Partition Number\""},
        {"120 Number 0", 120, {}, 0, {}, 553, "Invalid setting for \"SMP Partition Number\""},
        {"Start after End", 66, {{0, 15, 4}, {40, 35, 0}}, kNone, {}, 553, "SMP Partition 2 Start is after its End."},
        {"Length above", 149, {{0, 15, 17}}, kNone, {}, 553, "SMP Partition 1 Length exceeds the partition."},
        {"overlap", 215, {{0, 15, 4}, {12, 31, 4}}, kNone, {}, 553, "SMP Partition 2 overlaps or precedes partition 1."},
        {"out of order", 66, {{40, 47, 4}, {0, 15, 4}}, kNone, {}, 553, "SMP Partition 2 overlaps or precedes partition 1."},
        {"missing Length", 66, {{0, 15, 4}}, 2, {}, 553, "Missing parameter: SMP Partition 2 Start"},
        {"work space", 120, {{0, 15, 4}}, kNone, {}, 545, "Work Space not large enough, check Database !!!", 4 * 2112 - 1},
        {"odd range", 215, {{0, 15, 4}}, kNone, {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 20}},
         553, "The special Range must have even number of blocks!"},
        {"marker offset", 66, {{0, 15, 4}}, kNone, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, 553, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(SchemeGeometry::Small());
        SetParts(h.Host(), c.parts);
        if (c.number != kNone)
            h.Host().Set("SMP Partition Number", c.number);
        for (const auto& e : c.extra)
            h.Host().Set(e.first, e.second);
        h.Host().work_space.resize(c.work_space);
        HostFault f = CatchHostFault([&] { h.Build(c.id); });
        EXPECT_EQ(f.code, c.code);
        if (!c.text.empty()) {
            EXPECT_EQ(f.text, c.text);
        }
    }
}

// 120 still requires partition 1's Length, which it does not use.
TEST(SmpPartition, BootPartitionStillRequiresItsLength)
{
    SchemeHarness h(SchemeGeometry::Small());
    SetParts(h.Host(), {{0, 15, 4}});
    h.Host().Unset("SMP Partition 1 Length");
    HostFault f = CatchHostFault([&] { h.Build(120); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Missing parameter: SMP Partition 1 Length");
}

}   // namespace
