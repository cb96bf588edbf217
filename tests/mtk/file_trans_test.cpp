// "MTK File Trans format" (ID 99) through BadBlockMgr: the worked partition
// table, its pages on each socket, the file-system regions placed from the
// image's list, and the refusals.
#include <gtest/gtest.h>

#include <functional>

#include "MtkTestSupport.h"
#include "dbgcon.h"

using namespace mtktest;
using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeHarness;

namespace {

// P1 {0, 4, 1, 0}, P2 {4, 8, 1, 0}, P3 {12, 4, 1, 1}, FS {256, 512, 0, 400}:
// 2 regions, logical blocks at 256..655, pattern blocks 656 and 657, the list
// at 658.
const std::vector<Part> kParts = {{0, 4, 1, 0, 0}, {4, 8, 1, 0, 0}, {12, 4, 1, 1, 0}, {256, 512, 0, 400, 0}};

struct Job {
    SchemeHarness h{Geometry(659)};
    BadBlockMgr* s = nullptr;
    explicit Job(const std::vector<Part>& parts = kParts, const std::vector<uint32_t>& list = Ascending(400))
    {
        SetPartitions(h.Host(), parts, false);
        SetList(h.Host(), h.Geometry(), 658, list);
    }
    void Build() { s = h.Build(kFileTrans); }
};

TEST(FileTrans, BlockSelectionAndPlacement)
{
    Job j;
    j.Build();
    ASSERT_NE(j.s, nullptr);
    const auto& host = j.h.Host();
    for (uint32_t b : {0u, 4u, 12u, 15u, 256u, 655u, 656u, 657u})
        EXPECT_TRUE(host.Selected(1, b)) << b;
    for (uint32_t b : {16u, 100u, 255u, 658u, 923u, 1023u})
        EXPECT_FALSE(host.Selected(1, b)) << b;
    EXPECT_EQ(j.s->NumBlocksProgGet(), 924u);
    EXPECT_EQ(j.s->NumBlocksReadGet(), 924u);

    EXPECT_FALSE(j.h.PowerUp({{2, 300}}));
    EXPECT_TRUE(host.fail_reports.empty());
    struct Case {
        uint32_t img;
        Dev dev;
    } cases[] = {
        {1, {{1, 1, 1, 1}}},
        {2, {{3, 2, 2, 2}}},
        {15, {{16, 15, 15, 15}}},
        {656, {{256, 256, 256, 256}}},   // pattern blocks: each region's first good block
        {657, {{512, 512, 512, 512}}},
        {256, {{257, 257, 257, 257}}},   // logical block 0: the good block after the pattern block
        {298, {{299, 299, 299, 299}}},
        {299, {{301, 300, 300, 300}}},   // over bad block 300
        {499, {{513, 500, 500, 500}}},   // v = 243: region 1 on socket 0, still region 0 elsewhere
        {655, {{512 + 157, 512 + 156, 512 + 156, 512 + 156}}},
        {658, {{1023, 1023, 1023, 1023}}},   // not placed: the last device block
    };
    for (const Case& c : cases)
        EXPECT_EQ(j.h.Translate(c.img), c.dev) << c.img;
}

TEST(FileTrans, PatchedPagesPerSocket)
{
    Job j;
    j.Build();
    ASSERT_FALSE(j.h.PowerUp({{2, 300}}));
    const size_t n = j.h.Geometry().PageBytes();
    ImagePageInfo win = j.h.Window(0, 16);

    // Block 0 page 0: eight records with the device blocks of image blocks
    // 1..3 (partition 1 holds 4 blocks), u16 LE at record bytes 50..55.
    SchemeHarness::PageData pd = j.h.Page(0, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (uint32_t s = 0; s < 2; s++) {
        Bytes want = j.h.StampedPage(0, 0);
        for (size_t c = 0; c < 8; c++)
            Put(want, 64 * c + 50,
                s == 0 ? Bytes{0x01, 0x00, 0x03, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0, 0}
                       : Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0});
        V1Ordinary(want);
        EXPECT_EQ(PageBytes(pd.data[s], n), want) << "socket " << s;
    }

    // Partition 2's first block, last page: the partition list.
    pd = j.h.Page(4, 3, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (uint32_t s = 0; s < 2; s++) {
        Bytes want = j.h.StampedPage(4, 3);
        Put(want, 8, Le32(s == 0 ? 5 : 4));
        Put(want, 16, Le32(s == 0 ? 13 : 12));
        Put(want, 20, {'E', 'N', 'F', 'B'});
        for (size_t e = 3; e <= 10; e++)
            Put(want, 8 + 8 * (e - 1), Le32(0));
        Put(want, 88, {0x02, 0x00});
        V1Ordinary(want);
        EXPECT_EQ(PageBytes(pd.data[s], n), want) << "socket " << s;
    }

    // Partition 3 (CodeFlag 1, MFlag 1): its first page lists the device
    // blocks of image blocks 13..16; its next page is the image's.
    pd = j.h.Page(12, 0, win);
    Bytes want = j.h.StampedPage(12, 0);
    Put(want, 0, Le32(14));
    Put(want, 4, Le32(15));
    Put(want, 8, Le32(16));
    Put(want, 12, Le32(17));
    V1Ordinary(want);
    EXPECT_EQ(PageBytes(pd.data[0], n), want);
    pd = j.h.Page(12, 1, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(PageBytes(pd.data[0], n), j.h.StampedPage(12, 1));
    pd = j.h.Page(5, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);

    // The pattern block of region 0: bad blocks of the region + 12 at bytes
    // 64 and 320, a region spare.
    ImagePageInfo fs = j.h.Window(656, 2);
    pd = j.h.Page(656, 0, fs);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (uint32_t s = 0; s < 2; s++) {
        uint32_t e = s == 0 ? 13 : 12;
        want = j.h.StampedPage(656, 0);
        Put(want, 64, Le32(e));
        Put(want, 320, Le32(e));
        V1Region(want, e);
        EXPECT_EQ(PageBytes(pd.data[s], n), want) << "socket " << s;
    }
    pd = j.h.Page(657, 1, fs);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(FileTrans, TooManyBadBlocksInTheFileSystemAreaRefusesThatSocketOnly)
{
    Job j;
    j.Build();
    std::vector<uint32_t> many;
    for (uint32_t b = 300; b < 300 + 89; b++)
        many.push_back(b);
    many.push_back(800);   // past the area: not counted
    EXPECT_FALSE(j.h.PowerUp({{2, 300}, {}, many}));
    const auto& host = j.h.Host();
    EXPECT_TRUE(Logged(host, "Found too many bad blocks in FS area: 89, on DUT2, max allowed is 88 \n"));
    ASSERT_EQ(host.fail_reports.size(), 1u);
    EXPECT_EQ(host.fail_reports[0].skt_mask, 1u << 2);
    EXPECT_EQ(j.h.Translate(299)[0], 301u);
    EXPECT_EQ(j.h.Translate(299)[1], 300u);
}

TEST(FileTrans, NoFileSystemAreaSkipsOverTheWholeDevice)
{
    // Every used partition is a code partition: nothing is selected or
    // committed, and the skip covers the device.
    SchemeHarness h(Geometry(64));
    SetPartitions(h.Host(), {{0, 4, 1, 0, 0}, {4, 8, 1, 0, 0}}, false);
    BadBlockMgr* s = h.Build(kFileTrans);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(h.Host().commits, 0);
    EXPECT_FALSE(h.PowerUp({{3, 700}}));
    EXPECT_EQ(h.Translate(2)[0], 2u);
    EXPECT_EQ(h.Translate(3)[0], 4u);
    EXPECT_EQ(h.Translate(800)[0], 802u);
}

TEST(FileTrans, DebugConsoleLinesAndFdm45KeepsOnlyTheUnplacedBlockLine)
{
    dbgcon::Clear();
    {
        Job j;
        j.Build();
        ASSERT_FALSE(j.h.PowerUp({{2, 300}}));
        ImagePageInfo fs = j.h.Window(656, 1);
        j.h.Page(656, 0, fs);
        j.h.Translate(658);
    }
    std::string con = dbgcon::Contents();
    for (const char* line :
         {"m_region_num = 2, m_logical_blk_num = 400, m_Codepart_num = 3\n", "nBlk = 16, m_FS_Start = 256\n",
          "nBlk = 658, m_dev_blocks = 1024\n", "m_BadBlksInRegion[0][0] = 1\n", "Make Pattern blk 656 ==> 256\n",
          "m_BadBlksInRegion[0][0] = 1 (13)\n", "unused 658 blk in 0 has called\n", "BBMgr_MTK: dtor\n"})
        EXPECT_NE(con.find(line), std::string::npos) << line;

    dbgcon::Clear();
    {
        SchemeHarness h(Geometry(458));
        SetPartitions(h.Host(),
                      {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 1, 10}, {14, 2, 1, 2, 0}, {256, 256, 0, 0, 200}},
                      true);
        h.Host().Set("Version", 1);
        h.Host().Set("Feature set", 0);
        SetList(h.Host(), h.Geometry(), 457, Ascending(200));
        ASSERT_NE(h.Build(kFdm45), nullptr);
        ASSERT_FALSE(h.PowerUp({{300}}));
        ImagePageInfo fs = h.Window(456, 1);
        h.Page(456, 0, fs);
        h.Translate(7);
    }
    con = dbgcon::Contents();
    for (const char* text : {"m_region_num", "nBlk", "m_BadBlksInRegion", "Make Pattern"})
        EXPECT_EQ(con.find(text), std::string::npos) << text;
    EXPECT_NE(con.find("unused 7 blk in 0 has called\n"), std::string::npos);
}

// Set-ups the scheme refuses with 553, and sockets it refuses while the
// others finish.
TEST(MtkRefusals, SetUpErrors)
{
    struct Case {
        const char* what;
        uint32_t id;
        std::function<void(testsupport::FakeFlashProgAPI&)> change;
        const char* text;
    } cases[] = {
        {"missing MFlag of partition 7", kFileTrans,
         [](testsupport::FakeFlashProgAPI& h) { h.Unset("MTK Partition 7 MFlag"); },
         "Missing parameter: MTK Partition 7 MFlag"},
        {"missing Max blocks (FDM 4.5)", kFdm45,
         [](testsupport::FakeFlashProgAPI& h) { h.Unset("MTK Partition 16 Max blocks"); },
         "Missing parameter: MTK Partition 16 Max blocks"},
        {"missing Feature set", kFdm45, [](testsupport::FakeFlashProgAPI& h) { h.Unset("Feature set"); },
         "Missing parameter: Feature set"},
        {"start one past the device", kFileTrans,
         [](testsupport::FakeFlashProgAPI& h) { h.Set("MTK Partition 9 Start", 1025); },
         "Partition Address exceeds device size."},
        {"start + size past the device", kFileTrans,
         [](testsupport::FakeFlashProgAPI& h) {
             h.Set("MTK Partition 9 Start", 1000);
             h.Set("MTK Partition 9 Size", 25);
         },
         "Partition Address exceeds device size."},
        {"pattern blocks past the programmed blocks", kFileTrans,
         [](testsupport::FakeFlashProgAPI& h) { h.Set("MTK Partition 4 MFlag", 668); },
         "Pattern blocks exceed the programmed blocks."},
        {"list block past the image", kFileTrans,
         [](testsupport::FakeFlashProgAPI& h) { h.Set("MTK Partition 4 MFlag", 401); },
         "Logical block list exceeds the image size."},
        {"no memory for the block map", kFileTrans, [](testsupport::FakeFlashProgAPI& h) { h.mem_fail_all = true; },
         "Not enough memory for the scheme's block map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job j;
        SetPartitions(j.h.Host(), kParts, c.id == kFdm45);
        j.h.Host().Set("Version", 1);
        j.h.Host().Set("Feature set", 1);
        c.change(j.h.Host());
        HostFault f = CatchHostFault([&] { j.s = j.h.Build(c.id); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    // A start equal to the device's block count passes with size 0.
    Job edge;
    edge.h.Host().Set("MTK Partition 9 Start", 1024);
    edge.h.Host().Set("MTK Partition 9 Size", 0);
    HostFault f = CatchHostFault([&] { edge.Build(); });
    EXPECT_EQ(f.code, 0u) << f.text;
}

TEST(MtkRefusals, SocketsThatCannotTakeTheLayoutSitOutWhileTheOthersFinish)
{
    // Socket 0's bad blocks move where the list's words fall: with bad block
    // 300, region 0 holds 243 usable blocks there and 244 elsewhere.
    std::vector<uint32_t> backwards = Ascending(400);
    backwards[244] = 242;   // socket 0: word 243 is in region 1 already
    std::vector<uint32_t> no_region = Ascending(400);
    no_region[399] = 487;                    // socket 0, bad block 600: 487 usable blocks in all
    std::vector<uint32_t> crowded(250, 0);   // 250 logical blocks in region 0, then region 1
    for (uint32_t v = 300; v < 450; v++)
        crowded.push_back(v);
    std::vector<Part> small_fs = kParts;
    small_fs[3] = {20, 256, 0, 10, 0};   // code partitions end at 16: 4 spare blocks below 20
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::vector<uint32_t> list;
        uint32_t list_block;
        std::vector<uint32_t> bad0;   // socket index 0's bad blocks
        const char* text;
    } cases[] = {
        {"code area runs into the file system",
         small_fs,
         Ascending(10),
         20 + 10 + 1,
         {1, 2, 3, 5, 6},
         "Found too many bad blocks in code area: 5, on DUT4, max allowed is 4 \n"},
        {"list goes back to an earlier region",
         kParts,
         backwards,
         658,
         {300},
         "Logical block list word 244 goes back to FS region 0, on DUT4 \n"},
        {"list word names no region",
         kParts,
         no_region,
         658,
         {600},
         "Logical block list word 399 = 487 names no FS region, on DUT4 \n"},
        {"more logical blocks than the region's good blocks",
         kParts,
         crowded,
         658,
         {260, 261, 262, 263, 264, 265},
         "Logical block 249 does not fit in FS region 0, on DUT4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job j(c.parts, c.list);
        SetList(j.h.Host(), j.h.Geometry(), c.list_block, c.list);
        j.Build();
        ASSERT_NE(j.s, nullptr);
        EXPECT_FALSE(j.h.PowerUp({c.bad0}));
        const auto& host = j.h.Host();
        EXPECT_TRUE(Logged(host, c.text)) << (host.evtlog.empty() ? "" : host.evtlog.back());
        ASSERT_EQ(host.fail_reports.size(), 1u);
        EXPECT_EQ(host.fail_reports[0].skt_mask, 1u);
        EXPECT_EQ(host.fail_reports[0].op, 6u);
        // The others are placed in full.
        EXPECT_EQ(j.h.Translate(c.parts[3].start)[1], c.parts[3].start + 1);
    }
    // The host asks to stop: the scheme says so.
    Job stop(kParts, backwards);
    stop.Build();
    stop.h.Host().fail_answer_default = false;
    EXPECT_TRUE(stop.h.PowerUp({{300}}));
}

}   // namespace
