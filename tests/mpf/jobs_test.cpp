// The partition skips in real jobs on four simulated sockets: what each
// socket's device blocks hold after a program job, the reports, and what a
// read job brings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "SchemeJobs.h"
#include "BadBlockMgr.h"
#include "BtssPages.h"

namespace {

using namespace jobs;

// Partition settings "<prefix> <first + n> Start/End/Length" for `count`
// partitions, the ones after `parts` unused.
struct Part {
    // Signed so that -1 can stand for an unused partition; AddParts casts it, and the setting then
    // reads 0xFFFFFFFF.
    int32_t start;
    // Last block of the partition, itself included: {0, 5, 4} spans the six blocks 0 to 5.
    uint32_t end;
    // Number of data blocks. What the range holds beyond it is the reserve for bad blocks, two
    // blocks in {0, 5, 4}.
    uint32_t length;
};
// Writes into the caller's map and overwrites settings of the same name. Tables numbered from 1
// use the defaults; the counted tables start at 0 and pass first = 0 and count = 2. Entries of
// `parts` past `count` are dropped without notice, so the count must cover them.
void AddParts(std::map<std::string, uint32_t>& f, const std::vector<Part>& parts,
              const std::string& prefix = "QMP Partition", uint32_t first = 1, uint32_t count = 16)
{
    for (uint32_t n = 0; n < count; n++) {
        // Unused partitions are written out rather than left unset. With one part given and the
        // default count, partitions 2 to 16 get Start and End 0xFFFFFFFF and Length 0.
        Part p = n < parts.size() ? parts[n] : Part{-1, 0xFFFFFFFFu, 0};
        std::string base = prefix + " " + std::to_string(n + first) + " ";
        f[base + "Start"] = static_cast<uint32_t>(p.start);
        f[base + "End"] = p.end;
        f[base + "Length"] = p.length;
    }
}

// These three markers take the place of an image block number in a layout. A layout is indexed by
// device block, and its other entries name the image block expected there.
const int E = kUnused;
const int X = kFactoryBad;
const int S = kNotChecked;   // checked by the test itself

// Partitions 0..5 (4 data blocks) and 6..11 (4 data blocks); factory bad
// blocks by host socket 1..4: {1}, {7, 8}, {}, {2, 9}.
const std::vector<std::vector<uint32_t>> kBad = {{1}, {7, 8}, {}, {2, 9}};
// In the first row device block 1 is bad, so image blocks 1, 2, 3 move up to device blocks 2, 3,
// 4. The shift ends with the partition: image block 6 is back on device block 6. Entry 12 lies
// past both partitions. The third row has no bad block and serves other tests as the clean layout,
// kLayout[2].
const std::vector<std::vector<int>> kLayout = {
    {0, X, 1, 2, 3, E, 6, 7, 8, 9, E, E, E},
    {0, 1, 2, 3, E, E, 6, X, X, 7, 8, 9, E},
    {0, 1, 2, 3, E, E, 6, 7, 8, 9, E, E, E},
    {0, 1, X, 2, 3, E, 6, 7, 8, X, 9, E, E},
};

// Puts the same partitions, bad blocks and image through a fresh rig for each scheme, so that the
// schemes may differ only in what the fields of Case allow.
TEST(MpfJobs, EachSchemePlacesEveryPartitionAroundEverySocketsBadBlocks)
{
    struct Case {
        const char* name;
        uint32_t id;
        const char* prefix;
        // Concerns the blank page made below: when set, page 5 of image block 2 is expected to be
        // left out on each socket.
        bool blank_pages_left_out;
        bool boot_page = false;   // page 0 of image block 0 is the scheme's own
        // Spare words the scheme's mark map ANDs with word 0: the factory
        // bad blocks carry their mark there too.
        std::vector<uint32_t> mark_words = {};
        bool zero_filled = false;   // pages 0 and 1 of each bad block get zeros
    } cases[] = {
        {"core", 26, "QMP Partition", false},
        {"generic", 116, "QMP Partition", false},
        {"nfc", 129, "QMP Partition", false, false, {5}, true},
        {"marvell", 105, "QMP Partition", false, false, {5}},
        {"infineon", 136, "IMP Partition", false, false, {26, 27}},
        {"x_loader", 114, "QMP Partition", false},
        {"mlc_leaves_blank_pages_out", 153, "QMP Partition", true},
        {"harman", 190, "QMP Partition", false},
        {"omap", 217, "QMP Partition", false},
        {"brcm", 231, "QMP Partition", false},
        {"mixed_ecc", 259, "QMP Partition", false},
        {"harman_v2", 221, "QMP Partition", false},
        {"boot_loader_ecc", 261, "QMP Partition", false, true},
    };
    const uint32_t kBlocks = 12;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    // Image block 2, page 5 blank (main and spare).
    std::fill(image.begin() + 2 * kBlockBytes + 5 * kPageBytes, image.begin() + 2 * kBlockBytes + 6 * kPageBytes, 0xFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, uint32_t> f;
        AddParts(f, {{0, 5, 4}, {6, 11, 4}}, c.prefix);
        // The boot page's ECC sits where the default bad-block mark is
        // looked for in the data.
        if (c.boot_page)
            f["Check BB Marker In DataFile"] = 0;
        sim::ProgrammerConfig cfg = SchemeJobConfig(c.id, f);
        // Sockets in the configuration count from 0 and chips in the rig from 1, so
        // cfg.sockets[0], kBad[0] and rig.Chip(1) belong to the same host socket.
        for (int n = 0; n < 4; n++)
            cfg.sockets[n].factory_bad = kBad[n];
        JobRig rig(cfg);
        for (unsigned n = 1; n <= 4; n++)
            for (uint32_t b : kBad[n - 1])
                for (uint32_t w : c.mark_words) {
                    sim::BadBlockMark m = sim::BadBlockMark::SpareWord(b);
                    // Moves the mark from its default place to spare word w, at two bytes a word:
                    // word 5 starts 10 bytes after the main area.
                    m.byte_offset = kMainBytes + 2 * w;
                    // The extra marks must be on the chip before ProgramJob, because the placement
                    // follows from the marks found during that job.
                    rig.Chip(n).ApplyFactoryMark(m);
                }
        ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
        // Pairs of image block and page. Keying by image block lets one set serve the four
        // sockets, although image block 2 lies on device block 3 on host sockets 1 and 4 and on
        // device block 2 on the others.
        std::set<std::pair<int, uint32_t>> left_out;
        if (c.blank_pages_left_out)
            left_out.insert({2, 5});
        for (unsigned n = 1; n <= 4; n++) {
            SCOPED_TRACE("host socket " + std::to_string(n));
            std::set<std::pair<int, uint32_t>> own;
            if (c.boot_page)
                own.insert({0, 0});
            // A copy, because the zero-filled case below changes entries and the shared table must
            // stay as it is for the next scheme.
            std::vector<int> layout = kLayout[n - 1];
            if (c.zero_filled) {
                std::vector<uint8_t> page(kPageBytes);
                for (uint32_t b : kBad[n - 1]) {
                    SCOPED_TRACE("bad block " + std::to_string(b));
                    // Program counts show what the page contents alone would not: pages 0 and 1
                    // were written exactly once and the rest of the bad block was not touched.
                    for (uint32_t p = 0; p < kPages; p++)
                        ASSERT_EQ(rig.Chip(n).PageProgramCount(b, p), p < 2 ? 1u : 0u) << p;
                    rig.Chip(n).PeekPage(b, 0, page.data());
                    // Only the main area is counted; the spare bytes of the zeroed page are not
                    // compared.
                    EXPECT_EQ(std::count(page.begin(), page.begin() + kMainBytes, 0), static_cast<long>(kMainBytes));
                    // The block has just been checked here and is no longer an untouched bad
                    // block, so the general comparison must not treat it as one.
                    layout[b] = S;
                }
            }
            ExpectDeviceBlocks(rig.Chip(n), image, layout, left_out, own);
        }
        EXPECT_TRUE(rig.Host().FailReports().empty());
    }
}

// Partition 1 has six blocks and needs four. With 6, 8 and 10 bad only three are left, and the
// host's fail policy decides whether the job goes on without that socket or ends.
TEST(MpfJobs, AShortPartitionSitsOutOrStopsThePowerUp)
{
    const uint32_t kBlocks = 12;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    for (bool go_on : {true, false}) {
        SCOPED_TRACE(go_on);
        std::map<std::string, uint32_t> f;
        AddParts(f, {{0, 5, 4}, {6, 11, 4}});
        sim::ProgrammerConfig cfg = SchemeJobConfig(26, f);
        cfg.host.on_fail = go_on ? sim::FailPolicy::Continue : sim::FailPolicy::Stop;
        cfg.sockets[1].factory_bad = {6, 8, 10};   // host socket 2: partition 1 short
        JobRig rig(cfg);
        if (!go_on) {
            // Under the Stop policy the shortage surfaces as a host error thrown out of
            // ProgramJob, so the call is wrapped to catch it. No device contents are compared in
            // this case.
            sim::HostError e = rig.Fatal([&] { ProgramJob(rig, image, kBlocks); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_TRUE(rig.LogHas("Not enough blocks in partition 1 on SKT 2 \n"));
            continue;
        }
        // The job as a whole still returns 0; the failed socket shows only in the fail report and
        // the log.
        ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
        ASSERT_EQ(rig.Host().FailReports().size(), 1u);
        EXPECT_EQ(rig.Host().FailReports()[0].op, 6u);
        // The mask counts sockets the other way round from the host numbers: host socket n is bit
        // 4 - n, so host socket 2 gives 1 << 2 = 4. The log text uses the host number.
        EXPECT_EQ(rig.Host().FailReports()[0].skt_mask, 4u);
        EXPECT_TRUE(rig.LogHas("Not enough blocks in partition 1 on SKT 2 \n"));
        // The socket is dropped entirely, partition 0 included, though that one had room. With 64
        // pages a block, the step of 63 samples the first and the last page.
        for (uint32_t b = 0; b < 13; b++)
            for (uint32_t p = 0; p < kPages; p += 63)
                EXPECT_EQ(rig.Chip(2).PageProgramCount(b, p), 0u) << b;
        // These sockets have no bad blocks in this test, so the clean layout applies: a
        // neighbour's failure must not shift their data.
        ExpectDeviceBlocks(rig.Chip(1), image, kLayout[2]);
        ExpectDeviceBlocks(rig.Chip(4), image, kLayout[2]);
    }
}

TEST(MpfJobs, AReadJobReturnsThePlacedPartitions)
{
    // Two blocks more than the partitions cover, so that the read also meets blocks 12 and 13,
    // which belong to none.
    const uint32_t kBlocks = 14;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    std::map<std::string, uint32_t> f;
    AddParts(f, {{0, 5, 4}, {6, 11, 4}});
    sim::ProgrammerConfig cfg = SchemeJobConfig(116, f);
    for (int n = 0; n < 4; n++)
        cfg.sockets[n].factory_bad = kBad[n];
    JobRig rig(cfg);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    std::vector<uint8_t> readback;
    ASSERT_EQ(RunWindows(rig, Op::Read, 0, kBlocks, 2, false, &readback), 0);
    // The result keeps the full image size even though some blocks are not read, so each block
    // stays at its own offset in the buffer.
    ASSERT_EQ(readback.size(), image.size());
    // Blocks in no partition are not read.
    ExpectReadBack(readback, {0, 1, 2, 3, 6, 7, 8, 9}, {12, 13});
}

// Words of one image block: 64 pages of 1024 + 32 words.
const uint32_t kBlockWords = 64 * 1056;

// The data offset of one block (64 * 1056 = 67584 words) puts image block n on device block n - 1.
// Partition 0 thus takes image blocks 1 to 4 and partition 1 image blocks 7 to 10.
TEST(MpfJobs, CountedTablesWithAOneBlockOffsetAndABadBootBlock)
{
    struct Case {
        uint32_t id;
        // Indexed by device block. For 115 and 266, image block 3 skips the bad block 2 and lands
        // on 3; for 182, image block 4 keeps its place on 3.
        std::vector<int> socket1;   // host socket 1, device block 2 bad
    } cases[] = {
        {115, {1, 2, X, 3, 4, E, 7, 8, 9, 10, E, E}},
        {266, {1, 2, X, 3, 4, E, 7, 8, 9, 10, E, E}},
        // The boot partition is one to one: image block 3 has no device block.
        {182, {1, 2, X, 4, E, E, 7, 8, 9, 10, E, E}},
    };
    const std::vector<int> others = {1, 2, 3, 4, E, E, 7, 8, 9, 10, E, E};
    const uint32_t kBlocks = 12;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::map<std::string, uint32_t> f = {{"QMP Max Partitions", 2}, {"QMP Data Offset", kBlockWords}};
        // The counted table is numbered from 0 and holds as many entries as "QMP Max Partitions"
        // says, so both numbers must be changed together.
        AddParts(f, {{0, 5, 4}, {6, 11, 4}}, "QMP Partition", 0, 2);
        sim::ProgrammerConfig cfg = SchemeJobConfig(c.id, f);
        cfg.sockets[0].factory_bad = {2};
        JobRig rig(cfg);
        ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
        ExpectDeviceBlocks(rig.Chip(1), image, c.socket1);
        for (unsigned n = 2; n <= 4; n++)
            ExpectDeviceBlocks(rig.Chip(n), image, others);
        EXPECT_TRUE(rig.Host().FailReports().empty());
    }
}

// The partition is given as blocks 4064 to 4095, but its data goes to device blocks from 0 on:
// window block 4064 + d belongs to device block d.
TEST(MpfJobs, XorWindowPartitionLiesOnTheFirstDeviceBlocks)
{
    std::map<std::string, uint32_t> f;
    AddParts(f, {{4064, 4095, 8}});
    sim::ProgrammerConfig cfg = SchemeJobConfig(86, f);
    cfg.sockets[2].factory_bad = {5};   // host socket 3: window block 4069
    JobRig rig(cfg);
    // The image file ends before the window: its blocks read erased, so the
    // program cycles tell where they went.
    ASSERT_EQ(ProgramJob(rig, StampedImage(1), 4072, false), 0);
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        for (uint32_t d = 0; d < 12; d++) {
            // Eight data blocks on each socket. Host socket 3 steps over block 5 and so ends at 8
            // (0 to 4, then 6 to 8); the others end at 7. Going on to 11 shows that nothing is
            // written past the data.
            bool written = n == 3 ? (d < 5 || (d >= 6 && d <= 8)) : d < 8;
            EXPECT_EQ(rig.Chip(n).PageProgramCount(d, 0), written ? 1u : 0u) << d;
        }
        // The window number itself must not be used as a device block.
        EXPECT_EQ(rig.Chip(n).PageProgramCount(4064, 0), 0u);
    }
}

TEST(MpfJobs, MultiStylePlacementAndItsBlankCheck)
{
    // Partition 0 (blocks 0..3) in place, 1 (4..7) by pairs, 2 (8..13) skipped.
    std::map<std::string, uint32_t> f;
    // Start, data blocks and total size of each partition. Only the last has a reserve, two
    // blocks.
    const uint32_t parts[3][3] = {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}};
    for (uint32_t n = 0; n < 3; n++) {
        std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        f[base + "Start"] = parts[n][0];
        f[base + "Length"] = parts[n][1];
        f[base + "Size"] = parts[n][2];
    }
    sim::ProgrammerConfig cfg = SchemeJobConfig(243, f);
    cfg.sockets[0].factory_bad = {2, 5, 9};
    JobRig rig(cfg);
    std::string err;
    const uint32_t kBlocks = 14;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    // The job is run step by step here because the blank check needs the bad blocks known from the
    // power-up and must come before the first program.
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    // The factory marks are not blank: the blank check leaves out, on host
    // socket 1, the blocks it has no device block for.
    EXPECT_EQ(rig.Flash()->BlankCheck(), 0);
    EXPECT_TRUE(rig.Host().FailReports().empty());
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 2), 0);
    // Image block 2 has no place because its own block is bad. Bad block 5 takes its partner 4
    // along, so neither is written. In the last partition image blocks 9, 10, 11 move up past bad
    // block 9 to 10, 11, 12.
    ExpectDeviceBlocks(rig.Chip(1), image, {0, 1, X, 3, E, X, 6, 7, 8, X, 9, 10, 11, E});
    ExpectDeviceBlocks(rig.Chip(2), image, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, E, E});
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

TEST(MpfJobs, HarmanV2WritesNoPageAfterTheValidCount)
{
    std::vector<Part> parts;
    // Two blocks each and both hold data, so there is no reserve and image and device blocks
    // agree.
    for (uint32_t n = 0; n < 5; n++)
        parts.push_back({static_cast<int32_t>(2 * n), 2 * n + 1, 2});
    std::map<std::string, uint32_t> f;
    AddParts(f, parts);
    // Partition 5 is blocks 8 and 9, and pages count from the start of the partition: 74 falls on
    // page 10 of block 9.
    f["QMP Partition 5 validpagecnt"] = 64 + 10;
    JobRig rig(SchemeJobConfig(221, f));
    const uint32_t kBlocks = 10;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    std::set<std::pair<int, uint32_t>> left_out;
    // Page 10, which 74 points at, is itself still written, so the pages left out begin at 11.
    for (uint32_t p = 11; p < kPages; p++)
        left_out.insert({9, p});
    for (unsigned n = 1; n <= 4; n++)
        ExpectDeviceBlocks(rig.Chip(n), image, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, left_out);
}

// Pages 0 to 3 of device block 0 carry the records in place of image data; from page 4 on the
// image is expected again.
TEST(MpfJobs, BtssRecordsOnDeviceBlockZero)
{
    std::map<std::string, uint32_t> f;
    AddParts(f, {{0, 5, 4}});
    for (uint32_t n = 1; n <= 16; n++)
        f["QMP Partition " + std::to_string(n) + " Attribute"] = 0;
    sim::ProgrammerConfig cfg = SchemeJobConfig(237, f);
    cfg.sockets[3].factory_bad = {3};   // host socket 4
    JobRig rig(cfg);
    const uint32_t kBlocks = 4;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    std::vector<uint8_t> page(kPageBytes);
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        // The records are per socket: host socket 4 lists its block 3, the others an empty list.
        const std::vector<uint16_t> bad = n == 4 ? std::vector<uint16_t>{3} : std::vector<uint16_t>{};
        // The list is repeated on pages 0, 1 and 2; page 3 holds the status page, built from the
        // number of bad blocks.
        for (uint32_t p = 0; p < 4; p++) {
            rig.Chip(n).PeekPage(0, p, page.data());
            EXPECT_TRUE(page ==
                        (p < 3 ? btsspages::ListPage(bad) : btsspages::StatusPage(static_cast<uint8_t>(bad.size()))))
                << p;
        }
        rig.Chip(n).PeekPage(0, 4, page.data());
        EXPECT_TRUE(page == StampPage(0, 4));
    }
    // Block 0 is excluded because its first pages differ from the image. Image block 3 moves from
    // the bad block 3 to 4.
    ExpectDeviceBlocks(rig.Chip(4), image, {S, 1, 2, X, 3, E});
}

TEST(MpfJobs, MixedEccForgivesSpareBitErrorsFromPartitionTwoOnly)
{
    std::map<std::string, uint32_t> f;
    AddParts(f, {{0, 5, 4}, {6, 11, 4}});
    sim::ProgrammerConfig cfg = SchemeJobConfig(259, f);
    // Spare bit errors in partition 1 on host socket 1, in partition 2 on
    // host socket 2.
    sim::NandFaults::BitFlips flips;
    // Both faults are one flipped spare bit on page 3, so the partition they fall in is what makes
    // the outcome differ.
    flips.page = 3;
    flips.count = 1;
    flips.area = sim::NandFaults::Area::Spare;
    flips.block = 2;
    cfg.sockets[0].faults.bit_flips.push_back(flips);
    flips.block = 7;
    cfg.sockets[1].faults.bit_flips.push_back(flips);
    JobRig rig(cfg);
    const uint32_t kBlocks = 12;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    // The single report must be the one for block 2; the same error in block 7 brings none.
    ASSERT_EQ(rig.Host().FailReports().size(), 1u);
    EXPECT_EQ(rig.Host().FailReports()[0].op, 5u);
    EXPECT_EQ(rig.Host().FailReports()[0].skt_mask, 8u);
    // Block number above the low 12 bits, page within them: block 2, page 3 gives 8195.
    EXPECT_EQ(rig.Host().FailReports()[0].address, (2u << 12) | 3u);
}

TEST(MpfJobs, CountedTableBlocksOfAnUnusedPartitionAreLeftOutEverywhere)
{
    // The unused partition 1 with Length 3 keeps image blocks 0 and 1
    // selected; no socket has a device block for them.
    std::map<std::string, uint32_t> f = {{"QMP Max Partitions", 2}, {"QMP Data Offset", 0}};
    // Counting Length 3 from Start -1 gives blocks -1, 0 and 1, which is how image blocks 0 and 1
    // stay selected.
    AddParts(f, {{10, 15, 4}, {-1, 0xFFFFFFFFu, 3}}, "QMP Partition", 0, 2);
    sim::ProgrammerConfig cfg = SchemeJobConfig(115, f);
    cfg.sockets[0].factory_bad = {11};
    JobRig rig(cfg);
    const uint32_t kBlocks = 16;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    // Comes before programming, while the data blocks are still erased. It must pass although
    // blocks 0 and 1 are selected and bad block 11 carries its mark.
    EXPECT_EQ(rig.Flash()->BlankCheck(), 0);
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 2), 0);
    EXPECT_TRUE(rig.Host().FailReports().empty());
    // Image blocks 0 and 1 appear nowhere, while partition 0 still skips its bad block: image
    // block 11 goes to device block 12.
    ExpectDeviceBlocks(rig.Chip(1), image, {E, E, E, E, E, E, E, E, E, E, 10, X, 11, 12, 13, E});
    ExpectDeviceBlocks(rig.Chip(2), image, {E, E, E, E, E, E, E, E, E, E, 10, 11, 12, 13, E, E});
}

TEST(MpfJobs, MainAreaMarkOnPageOneMakesTheBlockBadOnItsSocketOnly)
{
    std::map<std::string, uint32_t> f = {{"bad block detection", 1}};
    AddParts(f, {{0, 5, 4}, {6, 11, 4}});
    JobRig rig(SchemeJobConfig(219, f));
    // Host socket 2: word 0 of page 1 of block 2 written (its page 0 erased).
    sim::BadBlockMark m = sim::BadBlockMark::MainByte(2, 0);
    // Restricts the mark to page 1, so a scan that looked at page 0 alone would take the block for
    // good.
    m.pages = {1};
    // Put on one chip directly instead of through factory_bad, so that the other three sockets
    // keep a good block 2.
    rig.Chip(2).ApplyFactoryMark(m);
    const uint32_t kBlocks = 12;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    const std::vector<std::string> lines = {
        "If use the BBM specified BBM detection, then:\n",
        "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
        "In page #0 to #1, (0 based) of each block\n", "----------------------------------------------\n"};
    for (const std::string& l : lines)
        EXPECT_TRUE(rig.LogHas(l)) << l;
    // Entry 2 is the marked block, left out of the comparison; image blocks 2 and 3 move up to 3
    // and 4.
    ExpectDeviceBlocks(rig.Chip(2), image, {0, 1, S, 2, 3, E, 6, 7, 8, 9, E, E});
    for (unsigned n : {1u, 3u, 4u})
        ExpectDeviceBlocks(rig.Chip(n), image, kLayout[2]);
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

}   // namespace
