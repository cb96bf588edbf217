// The page-addressed partition skips in real jobs on four simulated
// sockets: what each socket's device blocks hold after a program job, a
// socket short by its lost pairs sitting out, and what a read job returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "BadBlockMgr.h"
#include "SchemeJobs.h"

namespace {

using namespace jobs;

struct Part {
    uint32_t first, last, data;   // blocks
};

// "SMP Partition ..." settings in pages.
sim::ProgrammerConfig SmpConfig(uint32_t id, const std::vector<Part>& parts,
                                std::map<std::string, uint32_t> f = {})
{
    f["SMP Partition Number"] = static_cast<uint32_t>(parts.size());
    for (size_t n = 0; n < parts.size(); n++) {
        std::string base = "SMP Partition " + std::to_string(n + 1) + " ";
        f[base + "Start"] = parts[n].first * kPages;
        f[base + "End"] = parts[n].last * kPages + kPages - 1;
        f[base + "Length"] = parts[n].data * kPages;
    }
    return SchemeJobConfig(id, std::move(f));
}

const int E = kUnused;
const int X = kFactoryBad;
const int S = kNotChecked;

// Partitions 0..5 and 6..11 with 4 data blocks each; factory bad blocks by
// host socket 1..4.
const std::vector<std::vector<uint32_t>> kBad = {{1}, {7, 8}, {}, {2, 9}};

TEST(SmpJobs, EachSchemePlacesItsPartitionsOnEverySocket)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::map<std::string, uint32_t> extra;
        std::vector<std::vector<int>> layout;   // by host socket 1..4
        uint8_t reported;                       // socket mask of the short sockets
    } cases[] = {
        {"66",
         66,
         {},
         {{0, X, 1, 2, 3, E, 6, 7, 8, 9, E, E, E},
          {0, 1, 2, 3, E, E, 6, X, X, 7, 8, 9, E},
          {0, 1, 2, 3, E, E, 6, 7, 8, 9, E, E, E},
          {0, 1, X, 2, 3, E, 6, 7, 8, X, 9, E, E}},
         0},
        // Copies of image block 0 on the boot partition's first five good
        // blocks.
        {"120",
         120,
         {},
         {{0, X, 0, 0, 0, 0, 6, 7, 8, 9, E, E, E},
          {0, 0, 0, 0, 0, E, 6, X, X, 7, 8, 9, E},
          {0, 0, 0, 0, 0, E, 6, 7, 8, 9, E, E, E},
          {0, 0, X, 0, 0, 0, 6, 7, 8, X, 9, E, E}},
         0},
        // Partition 1's reserve is programmed; an image block pushed onto
        // partition 2 is written nowhere.
        {"149",
         149,
         {},
         {{0, X, 1, 2, 3, 4, 6, 7, 8, 9, E, E, E},
          {0, 1, 2, 3, 4, 5, 6, X, X, 7, 8, 9, E},
          {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, E, E, E},
          {0, 1, X, 2, 3, 4, 6, 7, 8, X, 9, E, E}},
         0},
        // Blocks 6..9 in pairs: host socket 4 passes over the pair 8/9,
        // host socket 2 loses both pairs and is short by them.
        {"215",
         215,
         {{"SWP: Special Range Start Block", 6}, {"SWP: Special Range End Block", 9}},
         {{0, X, 1, 2, 3, E, 6, 7, 8, 9, E, E, E},
          {S, S, S, S, S, S, S, S, S, S, S, S, S},
          {0, 1, 2, 3, E, E, 6, 7, 8, 9, E, E, E},
          {0, 1, X, 2, 3, E, 6, 7, E, X, 8, 9, E}},
         4},
    };
    const uint32_t kBlocks = 12;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ProgrammerConfig cfg = SmpConfig(c.id, {{0, 5, 4}, {6, 11, 4}}, c.extra);
        cfg.host.on_fail = sim::FailPolicy::Continue;
        for (int n = 0; n < 4; n++)
            cfg.sockets[n].factory_bad = kBad[n];
        JobRig rig(cfg);
        ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
        for (unsigned n = 1; n <= 4; n++) {
            SCOPED_TRACE("host socket " + std::to_string(n));
            ExpectDeviceBlocks(rig.Chip(n), image, c.layout[n - 1]);
        }
        if (c.reported == 0) {
            EXPECT_TRUE(rig.Host().FailReports().empty());
            continue;
        }
        ASSERT_EQ(rig.Host().FailReports().size(), 1u);
        EXPECT_EQ(rig.Host().FailReports()[0].op, 6u);
        EXPECT_EQ(rig.Host().FailReports()[0].skt_mask, c.reported);
        EXPECT_TRUE(rig.LogHas("Not enough blocks in partition 1 on DUT2 \n"));
        for (uint32_t b = 0; b < 14; b++)
            EXPECT_EQ(rig.Chip(2).PageProgramCount(b, 0), 0u) << b;
    }
}

// Start page 100, End page 6399, Length 3000 pages: blocks 1..99 with 47
// data blocks; only those are written, around host socket 1's bad blocks.
TEST(SmpJobs, APartitionGivenInPagesNotOnBlockBounds)
{
    const uint32_t kBlocks = 48;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg = SchemeJobConfig(66,
                                                {{"SMP Partition Number", 1},
                                                 {"SMP Partition 1 Start", 100},
                                                 {"SMP Partition 1 End", 6399},
                                                 {"SMP Partition 1 Length", 3000}},
                                                {{3, 5}});
    JobRig rig(cfg);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    std::vector<int> socket1 = {E, 1, 2, X, 3, X};
    std::vector<int> others = {E};
    for (int k = 4; k <= 47; k++)
        socket1.push_back(k);
    for (int k = 1; k <= 47; k++)
        others.push_back(k);
    socket1.push_back(E);
    others.push_back(E);
    ExpectDeviceBlocks(rig.Chip(1), image, socket1);
    ExpectDeviceBlocks(rig.Chip(3), image, others);
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// A read job brings back the placed blocks; blocks in no partition and
// reserve blocks are not read.
TEST(SmpJobs, AReadJobReturnsThePlacedBlocks)
{
    const uint32_t kBlocks = 14;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg = SmpConfig(66, {{0, 5, 4}, {6, 11, 4}});
    for (int n = 0; n < 4; n++)
        cfg.sockets[n].factory_bad = kBad[n];
    JobRig rig(cfg);
    ASSERT_EQ(ProgramJob(rig, image, kBlocks), 0);
    std::vector<uint8_t> readback;
    ASSERT_EQ(RunWindows(rig, Op::Read, 0, kBlocks, 2, false, &readback), 0);
    ASSERT_EQ(readback.size(), image.size());
    ExpectReadBack(readback, {0, 1, 2, 3, 6, 7, 8, 9}, {12, 13});
}

// Whole jobs to the device's end on both engines. "Skip with Partition
// style" 120 and 149 keep the blocks past partition 2 selected although they
// have no device block, and on host sockets 1 and 4 partition 1's reserve
// tail is pushed onto partition 2: no step may address the part there (the
// CPU-driven blank check used to end the job with a range error, the
// state-machine one to check another block).
TEST(SmpJobs, BlocksWithoutADeviceBlockAreLeftOutOfEveryStep)
{
    const uint32_t kBlocks = 12;
    const std::vector<uint8_t> image = StampedImage(kBlocks);
    for (uint32_t id : {120u, 149u}) {
        for (sim::FpgaChoice fpga : {sim::FpgaChoice::Standard, sim::FpgaChoice::Accelerated}) {
            SCOPED_TRACE(std::to_string(id) + (fpga == sim::FpgaChoice::Standard ? " CPU-driven" : " state machine"));
            sim::ProgrammerConfig cfg = SmpConfig(id, {{0, 5, 4}, {6, 11, 4}});
            cfg.fpga = fpga;
            for (int n = 0; n < 4; n++)
                cfg.sockets[n].factory_bad = kBad[n];
            sim::Programmer prog(cfg);
            std::string err;
            ASSERT_TRUE(prog.Host().Image().SetBytes(image, &err)) << err;
            sim::JobDriver driver(prog);
            ASSERT_TRUE(driver.Ready()) << driver.Error();
            sim::JobPlan plan;
            plan.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
            plan.per_window = 512;
            const sim::JobRecord& r = driver.Run(plan);
            ASSERT_FALSE(r.fatal) << r.fatal_code << " in " << r.fatal_step;
            EXPECT_EQ(r.first_failure, 0);
            EXPECT_TRUE(prog.Host().FailReports().empty());
            // Partition 2 on host socket 1 as "149" places it.
            ExpectDeviceBlocks(*prog.Chip(1), image, {S, S, S, S, S, S, 6, 7, 8, 9, E, E, E});
        }
    }
}

}   // namespace
