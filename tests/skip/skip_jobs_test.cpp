// Skip schemes in real jobs on four simulated sockets: what the parts hold
// after a program job, and what a read job brings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "BadBlockMgr.h"
#include "SchemeJobs.h"
#include "SocketNumber.h"

namespace {

using namespace jobs;

// "Skip bad blocks MLC3": a blank page of the image receives no program
// cycle; the other pages are programmed once.
TEST(SkipJobs, BlankPagesOfMlc3ReceiveNoProgramCycle)
{
    const uint32_t kBlocks = 4;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    // Image block 1, page 7 blank, main and spare.
    std::fill(image.begin() + kBlockBytes + 7 * kPageBytes, image.begin() + kBlockBytes + 8 * kPageBytes, 0xFF);
    sim::ProgrammerConfig cfg = SchemeJobConfig(139);
    cfg.sockets[0].factory_bad = {1};   // host socket 1: image block 1 on device block 2
    JobRig rig(cfg);
    ASSERT_TRUE(LoadAndPowerUp(rig, image));
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    EXPECT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 2), 0);
    for (unsigned skt = 1; skt <= 4; skt++) {
        SCOPED_TRACE(skt);
        uint32_t dev = skt == 1 ? 2 : 1;
        EXPECT_EQ(rig.Chip(skt).PageProgramCount(dev, 7), 0u);
        EXPECT_EQ(rig.Chip(skt).PageProgramCount(dev, 6), 1u);
        EXPECT_EQ(rig.Chip(skt).PageProgramCount(dev, 8), 1u);
        EXPECT_TRUE(BlockOf(rig.Chip(skt), dev) ==
                    std::vector<uint8_t>(image.begin() + kBlockBytes, image.begin() + 2 * kBlockBytes));
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "BBM_ReadBack", device blocks 2..7 in place, block 5 bad on host socket 1:
// programming and reading give no data for the blocks outside the window
// nor for block 5, on any socket.
TEST(SkipJobs, ReadBackReadsItsWindowAndLeavesBadBlocksOut)
{
    const uint32_t kBlocks = 10;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg =
        SchemeJobConfig(140, {{"BBM RB: Read Chip Blocks From", 2}, {"BBM RB: Total Read Blocks", 6}});
    cfg.sockets[0].factory_bad = {5};
    JobRig rig(cfg);
    ASSERT_TRUE(LoadAndPowerUp(rig, image));
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    std::vector<uint8_t> readback;
    ASSERT_EQ(RunWindows(rig, Op::Read, 0, kBlocks, 2, false, &readback), 0);
    ASSERT_EQ(readback.size(), image.size());
    for (uint32_t b = 0; b < kBlocks; b++) {
        SCOPED_TRACE(b);
        bool read = b >= 2 && b <= 7 && b != 5;
        std::vector<uint8_t> got(readback.begin() + b * kBlockBytes, readback.begin() + (b + 1) * kBlockBytes);
        EXPECT_TRUE(got == (read ? StampBlock(b) : std::vector<uint8_t>(kBlockBytes, 0x00)));
        for (unsigned skt = 2; skt <= 4; skt++)
            EXPECT_EQ(rig.Chip(skt).PageProgramCount(b, 0), read ? 1u : 0u) << "host socket " << skt;
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "Techsonic Mode4 style": the table page lands on every page of device
// block 0, the image from the next good block on.
TEST(SkipJobs, Mode4TablePageOnDeviceBlockZero)
{
    const uint32_t kBlocks = 6;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg = SchemeJobConfig(53);
    cfg.sockets[1].factory_bad = {2, 3};   // host socket 2: index 2
    JobRig rig(cfg);
    ASSERT_TRUE(LoadAndPowerUp(rig, image));
    // The image is the device's 4096 blocks, most 80 bad: the table block
    // is image block 4016, programmed last.
    BadBlockMgr* scheme = rig.Nand()->Scheme();
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->NumBlocksProgGet(), 4017u);
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 3), 0);
    ASSERT_EQ(RunWindows(rig, Op::Program, 4016, 1, 1), 0);
    std::vector<uint8_t> table(kPageBytes, 0xFF);
    memcpy(table.data(), "NAND128MMODE4", 13);
    table[13] = 0x00;
    table[16] = 0x03;
    table[17] = 0x00;
    table[18] = 0x00;
    const uint8_t list[] = {0x02, 0x00, 0x03, 0x00};
    memcpy(table.data() + 19, list, sizeof(list));
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t p = 0; p < kPages; p += 21) {
        rig.Chip(2).PeekPage(0, p, page.data());
        EXPECT_TRUE(page == table) << "page " << p;
    }
    EXPECT_TRUE(BlockOf(rig.Chip(2), 1) == StampBlock(0));
    EXPECT_TRUE(BlockOf(rig.Chip(2), 4) == StampBlock(1));
    EXPECT_TRUE(BlockOf(rig.Chip(3), 1) == StampBlock(0));
    EXPECT_TRUE(BlockOf(rig.Chip(3), 2) == StampBlock(1));
}

// --- Whole jobs and where the image lands ------------------------------------------

// What a device block holds after the job: image block k (k >= 0), or no
// program cycle on any page, as an unused block (E) or a factory-bad one (X).
const int E = -1;
const int X = -2;

// Device blocks from `from` on, one entry each.
struct Span {
    uint32_t from;
    std::vector<int> blocks;
};
typedef std::vector<Span> Layout;

// Initialize, power-up, program and verify the ranges in windows of two
// blocks, power-down.
void RunJob(JobRig& rig, const std::vector<uint8_t>& image, const std::vector<Range>& ranges)
{
    ASSERT_TRUE(LoadAndPowerUp(rig, image));
    ASSERT_TRUE(RunRanges(rig, Op::Program, ranges, 2));
    EXPECT_TRUE(RunRanges(rig, Op::Verify, ranges, 2));
    rig.alg->PowerDown();
}

// Pages of an image block that the scheme writes itself (not compared) or
// leaves out (no program cycle).
struct PageRule {
    std::function<bool(uint32_t img, uint32_t page)> own = [](uint32_t, uint32_t) { return false; };
    std::function<bool(uint32_t img, uint32_t page)> left_out = [](uint32_t, uint32_t) { return false; };
};

// An image block given to a factory-bad block keeps the block's mark: spare
// word 0 of pages 0 and 1 stays 0x0000 (in `bad`).
void ExpectLayout(sim::NandChip& chip, const std::vector<uint8_t>& image, const Layout& layout,
                  const PageRule& rule = PageRule(), const std::vector<uint32_t>& bad = {})
{
    std::vector<uint8_t> page(kPageBytes);
    for (const Span& sp : layout) {
        for (size_t i = 0; i < sp.blocks.size(); i++) {
            uint32_t dev = sp.from + static_cast<uint32_t>(i);
            int img = sp.blocks[i];
            SCOPED_TRACE("device block " + std::to_string(dev));
            for (uint32_t p = 0; p < kPages; p++) {
                if (img < 0 || rule.left_out(static_cast<uint32_t>(img), p)) {
                    ASSERT_EQ(chip.PageProgramCount(dev, p), 0u) << "page " << p;
                    continue;
                }
                if (rule.own(static_cast<uint32_t>(img), p))
                    continue;
                chip.PeekPage(dev, p, page.data());
                const uint8_t* at = &image.at((static_cast<size_t>(img) * kPages + p) * kPageBytes);
                std::vector<uint8_t> want(at, at + kPageBytes);
                if (p < 2 && std::find(bad.begin(), bad.end(), dev) != bad.end())
                    want[kMainBytes] = want[kMainBytes + 1] = 0x00;
                ASSERT_TRUE(page == want) << "image block " << img << " page " << p;
            }
        }
    }
}

// Schemes that build no pages of their own: a job on four sockets with their
// own factory bad blocks, and what each socket's device blocks hold.
TEST(SkipJobs, EachSchemePlacesTheImageAroundEverySocketsBadBlocks)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::map<std::string, uint32_t> features;
        std::vector<std::vector<uint32_t>> bad;   // by host socket 1..4
        std::vector<Range> ranges;
        std::vector<Layout> layout;               // by host socket 1..4
        std::vector<uint32_t> left_out; // pages of image block 0 given no program cycle
        // Bad blocks that receive an image block keep their mark, so the
        // verify reports the socket's first one (operation 5, the block's
        // address) and leaves the socket out from there on.
        bool bad_blocks_programmed;
    };
    const std::map<std::string, uint32_t> kEfs = {{"EFS: Boot/Code Partition Size", 2},
                                                  {"EFS: Image Start block", 4},
                                                  {"EFS: Device Start block", 6}};
    // The plain skip of 5 image blocks around bad blocks {1}, {3, 4}, {}, {5}.
    const std::vector<std::vector<uint32_t>> kBad = {{1}, {3, 4}, {}, {5}};
    const std::vector<Layout> kSkip = {{{0, {0, X, 1, 2, 3, 4, E}}},
                             {{0, {0, 1, 2, X, X, 3, 4, E}}},
                             {{0, {0, 1, 2, 3, 4, E}}},
                             {{0, {0, 1, 2, 3, 4, X, E}}}};
    const std::vector<Range> kFive = {{0, 5}};
    const std::vector<Case> cases = {
        {"none_bad_blocks_receive_their_image_block", 0, {}, {{1}, {3, 4}, {}, {0}}, kFive,
         {{{0, {0, 1, 2, 3, 4, E}}}, {{0, {0, 1, 2, 3, 4, E}}}, {{0, {0, 1, 2, 3, 4, E}}}, {{0, {0, 1, 2, 3, 4, E}}}},
         {}, true},
        {"thales_navigation_skip", 23, {}, kBad, kFive, kSkip, {}, false},
        {"skip_with_monahans_ecc", 192, {}, kBad, kFive, kSkip, {}, false},
        {"skip_bch24_ec", 251, {}, kBad, kFive, kSkip, {}, false},
        {"magellan_on_a_16_bit_part_uses_the_engine_marks", 150, {}, kBad, kFive, kSkip, {}, false},
        {"skip_with_reed_solomon_ecc", 242, {}, kBad, kFive, kSkip, {}, false},
        {"required_good_area_elsewhere_places_as_skip", 94,
         {{"Required good block area: Start block", 8}, {"Required good block area: Number of blocks", 2}},
         kBad, kFive, kSkip, {}, false},
        {"private_area_of_four_blocks_leaves_image_block_4_out", 107, {{"Blocks of Private Area", 4}}, kBad, kFive,
         {{{0, {0, X, 1, 2, 3, E, E}}},
          {{0, {0, 1, 2, X, X, 3, E, E}}},
          {{0, {0, 1, 2, 3, E, E}}},
          {{0, {0, 1, 2, 3, E, X, E}}}},
         {}, false},
        {"mlc_leaves_pages_2_to_5_of_image_block_0_out", 98, {}, kBad, kFive, kSkip, {2, 3, 4, 5}, false},
        {"mlc2_leaves_pages_4_to_9_of_image_block_0_out", 138, {}, kBad, kFive, kSkip, {4, 5, 6, 7, 8, 9}, false},
        {"mlc4_as_mlc2", 176, {}, kBad, kFive, kSkip, {4, 5, 6, 7, 8, 9}, false},
        {"mlc5_as_mlc2", 186, {}, kBad, kFive, kSkip, {4, 5, 6, 7, 8, 9}, false},
        {"check_image_ecc_keeps_image_block_0_on_device_block_0", 254, {}, {{1}, {3}, {}, {0}}, {{0, 4}},
         {{{0, {0, X, 1, 2, 3, E}}},
          {{0, {0, 1, 2, X, 3, E}}},
          {{0, {0, 1, 2, 3, E}}},
          {{0, {0, E, 1, 2, 3, E}}}},
         {}, true},
        {"block_0_only_programs_image_block_0", 209, {}, {{1}, {2}, {}, {}}, {{0, 3}},
         {{{0, {0, X, E, E}}}, {{0, {0, E, X, E}}}, {{0, {0, E, E, E}}}, {{0, {0, E, E, E}}}}, {}, false},
        {"mixed_style_boot_area_and_file_system_of_three", 203, {{"Phoenix FileSystem Partition Length", 3}},
         {{1}, {3, 4, 9}, {}, {5, 6, 7, 8}}, {{0, 8}},
         {{{0, {0, X, 1, 2, 3, E, E, E, 4, 5, 6, E, E}}},
          {{0, {0, 1, 2, X, X, 3, E, E, 4, X, 5, 6, E}}},
          {{0, {0, 1, 2, 3, E, E, E, E, 4, 5, 6, E, E}}},
          {{0, {0, 1, 2, 3, E, X, X, X, X, 4, 5, 6, E}}}},
         {}, false},
        {"zone_skip_1001_image_blocks_in_zone_0", 21, {}, {{1}, {1024}, {}, {1000}}, {{0, 3}, {999, 3}},
         {{{0, {0, X, 1, 2, E}}, {999, {E, 999, 1000, E}}, {1023, {E, 1001, E}}},
          {{0, {0, 1, 2, E}}, {999, {999, 1000, E}}, {1023, {E, X, 1001, E}}},
          {{0, {0, 1, 2, E}}, {999, {999, 1000, E}}, {1023, {E, 1001, E}}},
          {{0, {0, 1, 2, E}}, {999, {999, X, 1000, E}}, {1023, {E, 1001, E}}}},
         {}, false},
        {"zone_skip_2_1000_image_blocks_a_zone", 54, {}, {{1}, {1024}, {}, {1000}}, {{0, 3}, {999, 3}},
         {{{0, {0, X, 1, 2, E}}, {999, {E, 999, E}}, {1023, {E, 1000, 1001, E}}},
          {{0, {0, 1, 2, E}}, {999, {999, E}}, {1023, {E, X, 1000, 1001, E}}},
          {{0, {0, 1, 2, E}}, {999, {999, E}}, {1023, {E, 1000, 1001, E}}},
          {{0, {0, 1, 2, E}}, {999, {999, X, E}}, {1023, {E, 1000, 1001, E}}}},
         {}, false},
        {"efs_code_gap_and_efs_image", 9, kEfs, {{1}, {3, 7}, {}, {5}}, {{0, 8}},
         {{{0, {0, X, 1, E, E, E, 4, 5, 6, 7, E}}},
          {{0, {0, 1, E, X, E, E, 4, X, 5, 6, 7}}},
          {{0, {0, 1, E, E, E, E, 4, 5, 6, 7, E}}},
          {{0, {0, 1, E, E, E, X, 4, 5, 6, 7, E}}}},
         {}, false},
        {"efs_6280_skips_a_bad_fs_start_block", 56, kEfs, {{1}, {6}, {2, 3, 9}, {}}, {{0, 8}},
         {{{0, {0, X, 1, E, E, E, 4, 5, 6, 7, E}}},
          {{0, {0, 1, E, E, E, E, X, 4, 5, 6, 7}}},
          {{0, {0, 1, X, X, E, E, 4, 5, 6, X, 7}}},
          {{0, {0, 1, E, E, E, E, 4, 5, 6, 7, E}}}},
         {}, false},
        {"efs_skip_gap_not_programmed", 43, kEfs, {{1}, {6}, {4, 5}, {}}, {{0, 8}},
         {{{0, {0, X, 1, E, E, E, 4, 5, 6, 7, E}}},
          {{0, {0, 1, E, E, E, E, X, 4, 5, 6, 7}}},
          {{0, {0, 1, E, E, X, X, 4, 5, 6, 7, E}}},
          {{0, {0, 1, E, E, E, E, 4, 5, 6, 7, E}}}},
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig(SchemeJobConfig(c.id, c.features, c.bad));
        uint32_t blocks = 0;
        for (const Range& r : c.ranges)
            blocks = std::max(blocks, r.first + r.count);
        std::vector<uint8_t> image = StampedImage(blocks);
        RunJob(rig, image, c.ranges);
        PageRule rule;
        rule.left_out = [&c](uint32_t img, uint32_t p) {
            return img == 0 && std::find(c.left_out.begin(), c.left_out.end(), p) != c.left_out.end();
        };
        for (unsigned n = 1; n <= 4; n++) {
            SCOPED_TRACE("host socket " + std::to_string(n));
            ExpectLayout(rig.Chip(n), image, c.layout[n - 1], rule, c.bad[n - 1]);
        }
        std::multiset<std::pair<uint32_t, uint64_t>> want, got;
        for (unsigned n = 1; c.bad_blocks_programmed && n <= 4; n++) {
            const std::vector<uint32_t>& bad = c.bad[n - 1];
            for (uint32_t b = 0; b < c.layout[n - 1][0].blocks.size(); b++) {
                if (c.layout[n - 1][0].blocks[b] >= 0 && std::find(bad.begin(), bad.end(), b) != bad.end()) {
                    want.insert({1u << SocketIndexOf(n), static_cast<uint64_t>(b) << 12});
                    break;
                }
            }
        }
        for (const sim::FailReport& f : rig.Host().FailReports()) {
            EXPECT_EQ(f.op, 5u);
            got.insert({f.skt_mask, f.address});
        }
        EXPECT_EQ(got, want);
    }
}

// The device block that receives image block n when every bad block is
// skipped from device block 0.
uint32_t SkipRef(const std::vector<uint32_t>& bad, uint32_t n)
{
    uint32_t d = 0;
    for (;; d++) {
        if (std::find(bad.begin(), bad.end(), d) != bad.end())
            continue;
        if (n == 0)
            return d;
        n--;
    }
}

// A device block the scheme builds itself, page by page, against `want(page)`.
void ExpectOwnBlock(sim::NandChip& chip, uint32_t dev, const std::function<std::vector<uint8_t>(uint32_t)>& want)
{
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t p = 0; p < kPages; p++) {
        chip.PeekPage(dev, p, page.data());
        ASSERT_TRUE(page == want(p)) << "device block " << dev << " page " << p;
    }
}

std::vector<uint8_t> ErasedPage() { return std::vector<uint8_t>(kPageBytes, 0xFF); }

// The CRC-32 of polynomial 0x04C11DB7, most significant bit first, with the
// first four bytes complemented as the start value and no zero bytes
// appended, complemented at the end: bit by bit.
uint32_t RecordCrc(const uint8_t* d, size_t n)
{
    uint32_t r = ~((uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3]);
    for (size_t i = 4; i < n; i++)
        for (int bit = 7; bit >= 0; bit--) {
            bool top = (r & 0x80000000u) != 0;
            r = (r << 1) | ((d[i] >> bit) & 1u);
            if (top)
                r ^= 0x04C11DB7u;
        }
    return ~r;
}

void PutLe32(std::vector<uint8_t>& p, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

const std::vector<std::vector<uint32_t>> kPageBad = {{1}, {2, 3}, {}, {5}};   // by host socket

// "Skip PalmOne": page 15 of image block 0 is each socket's record of its bad
// blocks with the CRC behind the main words (1024, counted as bytes).
TEST(SkipJobs, PalmOneRecordInPage15OfImageBlockZero)
{
    JobRig rig(SchemeJobConfig(39, {}, kPageBad));
    std::vector<uint8_t> image = StampedImage(4);
    RunJob(rig, image, {{0, 4}});
    const Layout layout[4] = {{{0, {0, X, 1, 2, 3, E}}},
                              {{0, {0, 1, X, X, 2, 3, E}}},
                              {{0, {0, 1, 2, 3, E}}},
                              {{0, {0, 1, 2, 3, E, X}}}};
    PageRule rule;
    rule.own = [](uint32_t img, uint32_t p) { return img == 0 && p == 15; };
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        ExpectLayout(rig.Chip(n), image, layout[n - 1], rule);
        const std::vector<uint32_t>& bad = kPageBad[n - 1];
        std::vector<uint8_t> rec(kPageBytes, 0xFF);
        const uint8_t start[] = {0xCE, 0xFA, 0xAD, 0xBA}, end[] = {0xAF, 0xDE, 0xFE, 0xCA};
        std::copy(start, start + 4, rec.begin());
        PutLe32(rec, 4, static_cast<uint32_t>(bad.size()));
        for (size_t i = 0; i < bad.size(); i++)
            PutLe32(rec, 8 + 4 * i, bad[i]);
        std::copy(end, end + 4, rec.begin() + 8 + 4 * bad.size());
        PutLe32(rec, 1024, RecordCrc(rec.data(), 1024));
        std::vector<uint8_t> page(kPageBytes);
        rig.Chip(n).PeekPage(0, 15, page.data());
        EXPECT_TRUE(page == rec);
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "Skip BBT": device block 0 holds the map of the 4016 image blocks, 1024
// big-endian entries a page; page 3 holds 944 less the socket's bad blocks.
// Image blocks from "Special partition end block" (4) on are not programmed.
TEST(SkipJobs, SkipBbtMapOnDeviceBlockZero)
{
    JobRig rig(SchemeJobConfig(247, {{"Special partition end block", 4}}, kPageBad));
    std::vector<uint8_t> image = StampedImage(5);
    RunJob(rig, image, {{0, 5}});
    const Layout layout[4] = {{{1, {X, 1, 2, 3, E, E}}},
                              {{1, {1, X, X, 2, 3, E, E}}},
                              {{1, {1, 2, 3, E, E}}},
                              {{1, {1, 2, 3, E, X, E}}}};
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        ExpectLayout(rig.Chip(n), image, layout[n - 1]);
        const std::vector<uint32_t>& bad = kPageBad[n - 1];
        ExpectOwnBlock(rig.Chip(n), 0, [&bad](uint32_t p) {
            std::vector<uint8_t> want = ErasedPage();
            uint32_t count = p < 3 ? 1024 : p == 3 ? 944 - static_cast<uint32_t>(bad.size()) : 0;
            for (uint32_t i = 0; i < count; i++) {
                uint32_t dev = SkipRef(bad, p * 1024 + i);
                want[2 * i] = static_cast<uint8_t>(dev >> 8);
                want[2 * i + 1] = static_cast<uint8_t>(dev);
            }
            return want;
        });
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "MTK Android Nand Writer 6516": the marker block, image block 4016, on the
// last device block of every socket: the marker text (byte pairs swapped on
// this 16-bit part) on pages 0, 1, 60 and 62 with 0x00 at spare byte 48, the
// socket's bad blocks as big-endian words on page 63.
TEST(SkipJobs, Mtk6516MarkerBlockOnTheLastDeviceBlock)
{
    JobRig rig(SchemeJobConfig(238, {}, kPageBad));
    std::vector<uint8_t> image = StampedImage(4);
    RunJob(rig, image, {{0, 4}, {4016, 1}});
    const Layout layout[4] = {{{0, {0, X, 1, 2, 3, E}}},
                              {{0, {0, 1, X, X, 2, 3, E}}},
                              {{0, {0, 1, 2, 3, E}}},
                              {{0, {0, 1, 2, 3, E, X}}}};
    std::vector<uint8_t> marker = ErasedPage();
    const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    std::copy(text, text + 41, marker.begin());   // with its zero byte; byte 41 stays 0xFF
    for (size_t i = 0; i < 42; i += 2)
        std::swap(marker[i], marker[i + 1]);
    marker[kMainBytes + 48] = 0x00;
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        ExpectLayout(rig.Chip(n), image, layout[n - 1]);
        const std::vector<uint32_t>& bad = kPageBad[n - 1];
        ExpectOwnBlock(rig.Chip(n), 4095, [&](uint32_t p) {
            if (p == 0 || p == 1 || p == 60 || p == 62)
                return marker;
            if (p != 63)
                return ErasedPage();
            std::vector<uint8_t> list(kPageBytes, 0x00);
            for (size_t i = 0; i < bad.size(); i++)
                for (int k = 0; k < 4; k++)
                    list[4 * i + k] = static_cast<uint8_t>(bad[i] >> (24 - 8 * k));
            return list;
        });
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "Techsonic Mode5 style": the table block, image block 4016, on every
// socket's first good block, each page the socket's table; the image from
// the next good block on.
TEST(SkipJobs, Mode5TablePageOnTheFirstGoodBlock)
{
    JobRig rig(SchemeJobConfig(72, {}, kPageBad));
    std::vector<uint8_t> image = StampedImage(4);
    RunJob(rig, image, {{0, 4}, {4016, 1}});
    const Layout layout[4] = {{{1, {X, 0, 1, 2, 3, E}}},
                              {{1, {0, X, X, 1, 2, 3, E}}},
                              {{1, {0, 1, 2, 3, E}}},
                              {{1, {0, 1, 2, 3, X, E}}}};
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        ExpectLayout(rig.Chip(n), image, layout[n - 1]);
        const std::vector<uint32_t>& bad = kPageBad[n - 1];
        std::vector<uint8_t> table = ErasedPage();
        const char name[] = "NAND002GMODE5";
        std::copy(name, name + 13, table.begin());
        table[13] = 0x00;
        table[16] = static_cast<uint8_t>(bad.size() + 1);
        table[17] = table[18] = table[19] = 0x00;
        for (size_t i = 0; i < bad.size(); i++) {
            table[20 + 2 * i] = static_cast<uint8_t>(bad[i]);
            table[21 + 2 * i] = static_cast<uint8_t>(bad[i] >> 8);
        }
        ExpectOwnBlock(rig.Chip(n), 0, [&table](uint32_t) { return table; });
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "EMP File System for SDKR2A": a block is bad only when spare words 0, 1 and
// 5 are all marked. Host socket 1 has them on block 3, which is skipped;
// host socket 3 has only spare word 0 marked on block 2, which is good to
// this scheme and takes image block 2 under its mark, so the verify reports
// it there.
TEST(SkipJobs, EmpSkipsOnlyBlocksMarkedInAllThreeSpareWords)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(146);
    cfg.sockets[2].factory_bad = {2};
    JobRig rig(cfg);
    sim::BadBlockMark mark;
    mark.block = 3;
    mark.bytes = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    rig.Chip(1).ApplyFactoryMark(mark);
    std::vector<uint8_t> image = StampedImage(5);
    RunJob(rig, image, {{0, 5}});
    ExpectLayout(rig.Chip(1), image, {{0, {0, 1, 2, X, 3, 4, E}}});
    ExpectLayout(rig.Chip(2), image, {{0, {0, 1, 2, 3, 4, E}}});
    ExpectLayout(rig.Chip(3), image, {{0, {0, 1, 2, 3, 4, E}}}, PageRule(), {2});
    ExpectLayout(rig.Chip(4), image, {{0, {0, 1, 2, 3, 4, E}}});
    const std::vector<sim::FailReport>& rep = rig.Host().FailReports();
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].op, 5u);
    EXPECT_EQ(rep[0].skt_mask, 1u << 1);
    EXPECT_EQ(rep[0].address, 2u << 12);
}

// A socket the scheme refuses at power-up takes no part in the job; the
// other three finish it.
TEST(SkipJobs, ARefusedSocketSitsOutWhileTheOthersFinish)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::map<std::string, uint32_t> features;
        unsigned host_socket;
        std::vector<uint32_t> bad;
        const char* log;   // nullptr: no line of its own
        uint64_t address;
        uint32_t info;
        std::vector<Range> ranges;
        Layout others;
    };
    const std::vector<Case> cases = {
        {"skip_family_block_0_bad", 23, {}, 3, {0}, "Block 0 is bad on Skt3", 0, 1, {{0, 3}}, {{0, {0, 1, 2, E}}}},
        {"efs_fs_start_block_bad", 9,
         {{"EFS: Boot/Code Partition Size", 2}, {"EFS: Image Start block", 4}, {"EFS: Device Start block", 6}}, 2,
         {6}, "Device FS Start block is bad on DUT 2.", 0, 1, {{0, 8}}, {{0, {0, 1, E, E, E, E, 4, 5, 6, 7, E}}}},
        {"required_good_area_bad_block_reported_with_its_address", 94,
         {{"Required good block area: Start block", 2}, {"Required good block area: Number of blocks", 2}}, 1, {3},
         nullptr, (3u << 12) + 0x800, 0, {{0, 3}}, {{0, {0, 1, 2, E}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ProgrammerConfig cfg = SchemeJobConfig(c.id, c.features);
        cfg.sockets[c.host_socket - 1].factory_bad = c.bad;
        JobRig rig(cfg);
        uint32_t blocks = 0;
        for (const Range& r : c.ranges)
            blocks = std::max(blocks, r.first + r.count);
        std::vector<uint8_t> image = StampedImage(blocks);
        RunJob(rig, image, c.ranges);
        if (c.log) {
            EXPECT_TRUE(rig.LogHas(c.log));
        }
        const std::vector<sim::FailReport>& rep = rig.Host().FailReports();
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].op, 6u);
        EXPECT_EQ(rep[0].skt_mask, 1u << SocketIndexOf(c.host_socket));
        EXPECT_EQ(rep[0].address, c.address);
        EXPECT_EQ(rep[0].info, c.info);
        for (unsigned n = 1; n <= 4; n++) {
            SCOPED_TRACE("host socket " + std::to_string(n));
            if (n != c.host_socket) {
                ExpectLayout(rig.Chip(n), image, c.others);
                continue;
            }
            for (uint32_t d = 0; d < c.others[0].blocks.size(); d++)
                for (uint32_t p = 0; p < kPages; p++)
                    ASSERT_EQ(rig.Chip(n).PageProgramCount(d, p), 0u) << "device block " << d << " page " << p;
        }
    }
}

}  // namespace
