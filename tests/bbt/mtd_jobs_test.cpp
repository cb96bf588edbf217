// The MTD partition map and the HiFFS reserve pool in real jobs on four
// simulated sockets.
#include <gtest/gtest.h>

#include <algorithm>

#include "BadBlockMgr.h"
#include "JobWindows.h"

namespace {

using namespace jobs;

// Takes the scheme's settings by name in f and moves them into the rig's configuration; bad blocks
// are added by each test afterwards, before the JobRig is built from the result.
sim::ProgrammerConfig Config(std::map<std::string, uint32_t> f)
{
    sim::ProgrammerConfig cfg = RigConfig(std::move(f));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    return cfg;
}

// Whole blocks are compared, so a single wrong byte or a different length fails.
bool Holds(sim::NandChip& chip, uint32_t dev, const std::vector<uint8_t>& block)
{
    return BlockOf(chip, dev) == block;
}

// Goes by the program count of each page, not by content: a block programmed with nothing but 0xFF
// would read as blank and still fail here.
bool Untouched(sim::NandChip& chip, uint32_t dev)
{
    for (uint32_t p = 0; p < kPages; p++)
        if (chip.PageProgramCount(dev, p) != 0)
            return false;
    return true;
}

// Partition 0 at block 0 with 3 blocks, partition 1 at block 10 with 2;
// host socket 1 has block 1 bad, which shifts partition 1 too.
TEST(MtdJobs, PackedPartitionsLandAtTheirPositions)
{
    const uint32_t kBlocks = 5;
    // Starts and sizes are given in main-area bytes, spare bytes left out, so 10 * kB below is
    // block 10.
    const uint32_t kB = kPages * kMainBytes;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg = Config({{"Bad block handling type", 213},
                                        {"Partition 0 Physical Start", 0},
                                        {"Partition 0 Data Size", 3 * kB},
                                        {"Partition 1 Physical Start", 10 * kB},
                                        {"Partition 1 Data Size", 2 * kB}});
    cfg.sockets[0].factory_bad = {1};
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 2), 0);
    // Row 0 is host socket 1: image block 1 moves to 2 and 2 to 3, and the same skip carries into
    // partition 1, so image block 3 lands on 11 instead of 10.
    const std::vector<std::vector<int>> at = {{0, 2, 3, 11, 12}, {0, 1, 2, 10, 11}};
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        const std::vector<int>& dev = at[n == 1 ? 0 : 1];
        for (uint32_t k = 0; k < kBlocks; k++)
            EXPECT_TRUE(Holds(rig.Chip(n), static_cast<uint32_t>(dev[k]), StampBlock(k))) << k;
        // Blocks outside both rows of the table; 3, 10 and 12 are left out because one of the two
        // layouts uses them.
        for (uint32_t d : {4u, 5u, 9u, 13u})
            EXPECT_TRUE(Untouched(rig.Chip(n), d)) << d;
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

// "BB: max allowed" 20 on 4096 blocks: bad block 100 of host socket 2 is
// written to 4095; the map copies go to 4074 and 4075; the other pool
// blocks are not programmed.
TEST(MtdJobs, HiffsReplacesABadBlockFromThePool)
{
    sim::ProgrammerConfig cfg = Config({{"Bad block handling type", 214}, {"BB: max allowed", 20}});
    cfg.sockets[1].factory_bad = {100};
    JobRig rig(cfg);
    std::string err;
    std::vector<uint8_t> data;
    for (uint32_t b = 98; b < 102; b++) {
        std::vector<uint8_t> blk = StampBlock(b);
        data.insert(data.end(), blk.begin(), blk.end());
    }
    ASSERT_TRUE(rig.Host().Image().AddPart(98, data, &err)) << err;
    // Data for a block inside the pool, there to show that it is not written to 4095 on any
    // socket.
    ASSERT_TRUE(rig.Host().Image().AddPart(4095, StampBlock(4095), &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    ASSERT_EQ(RunWindows(rig, Op::Program, 98, 4, 2), 0);
    // 4072 + 24 = 4096: the range runs through the whole pool to the device's last block, so both
    // map copies are written in this pass.
    ASSERT_EQ(RunWindows(rig, Op::Program, 4072, 24, 4), 0);
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        sim::NandChip& chip = rig.Chip(n);
        EXPECT_TRUE(Holds(chip, n == 2 ? 4095 : 100, StampBlock(100)));
        EXPECT_TRUE(Holds(chip, 101, StampBlock(101)));
        std::vector<uint8_t> page(kPageBytes);
        for (uint32_t d : {4074u, 4075u}) {
            chip.PeekPage(d, 0, page.data());
            // The fifth byte tells the copies apart: 1 on block 4074, 0 on 4075.
            const uint8_t head[5] = {0x0E, 0xC7, 0xB3, 0x5D, static_cast<uint8_t>(d == 4074 ? 1 : 0)};
            EXPECT_TRUE(std::equal(head, head + 5, page.begin())) << d;
            // Pool entry 21 (block 4095): block 100 on host socket 2.
            const uint8_t e21[4] = {static_cast<uint8_t>(n == 2 ? 0x64 : 0xFF), static_cast<uint8_t>(n == 2 ? 0 : 0xFF),
                                    static_cast<uint8_t>(n == 2 ? 0 : 0xFF), 0x00};
            // Four-byte entries follow a 12-byte head, so entry 21 begins at byte 12 + 84 = 96;
            // block 100 is stored low byte first as 64 00 00.
            EXPECT_TRUE(std::equal(e21, e21 + 4, page.begin() + 12 + 4 * 21)) << d;
        }
        for (uint32_t d = 4076; d < 4096; d++) {
            // Host socket 2 is exempt at 4095 only, where its replacement for block 100 lies.
            if (!(n == 2 && d == 4095)) {
                EXPECT_TRUE(Untouched(chip, d)) << d;
            }
        }
    }
}

}   // namespace
