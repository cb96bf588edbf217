// "Palm MultiPartition" and "Skip in Partitions with Table" in real jobs on
// four simulated sockets: what each socket's device blocks hold after a
// program and verify job through the job driver, page by page against pages
// worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "BadBlockMgr.h"
#include "JobWindows.h"
#include "LoaderTableRef.h"

namespace {

using namespace jobs;

sim::ProgrammerConfig Config(std::map<std::string, uint32_t> f, const std::vector<std::vector<uint32_t>>& bad)
{
    sim::ProgrammerConfig cfg = RigConfig(std::move(f));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    cfg.host.on_fail = sim::FailPolicy::Continue;
    for (size_t n = 0; n < bad.size(); n++)
        cfg.sockets[n].factory_bad = bad[n];
    return cfg;
}

bool Untouched(sim::NandChip& chip, uint32_t dev)
{
    for (uint32_t p = 0; p < kPages; p++)
        if (chip.PageProgramCount(dev, p) != 0)
            return false;
    return true;
}

std::vector<uint8_t> Blocks(uint32_t first, uint32_t count)
{
    std::vector<uint8_t> out;
    for (uint32_t b = first; b < first + count; b++) {
        std::vector<uint8_t> blk = StampBlock(b);
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

// Boot code 0..7 (reserve 6, 7), tokens 8..15 (reserve 14, 15), OS image
// 16 to the device's end (image blocks 0..5, 8..13 and 16 on); the image has data in each area and on the last
// two blocks, so the OS image runs to the end of the device. Host socket 1
// has a bad boot block, host socket 2 a bad tokens block: each skips inside
// its own partition. Host socket 3's bad OS block would put image block 4095
// past the device: it alone sits out, the others finish the job.
TEST(PartitionJobs, PalmAreasOnFourSocketsAndAnOsSocketSittingOut)
{
    const std::vector<std::vector<uint32_t>> bad = {{1}, {9}, {16}, {}};
    sim::ProgrammerConfig cfg = Config({{"Bad block handling type", 93},
                                        {"BB: max allowed", 4},
                                        {"PMP: BootCode Parition MaxBB", 2},
                                        {"PMP: Tokens Parition MaxBB", 2},
                                        {"PMP: Tokens Parition Physical Block starts", 8},
                                        {"PMP: OS Image Parition Physical Block starts", 16}},
                                       bad);
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().AddPart(0, Blocks(0, 4), &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(8, Blocks(8, 2), &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(16, Blocks(16, 2), &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(4094, Blocks(4094, 2), &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    // The reserves are not handed over: they have no data of their own.
    const std::pair<uint32_t, uint32_t> windows[] = {{0, 6}, {8, 6}, {16, 2}, {4094, 2}};
    for (auto w : windows)
        ASSERT_EQ(RunWindows(rig, Op::Program, w.first, w.second, 2), 0) << w.first;
    for (auto w : windows)
        ASSERT_EQ(RunWindows(rig, Op::Verify, w.first, w.second, 2), 0) << w.first;

    ASSERT_EQ(rig.Host().FailReports().size(), 1u);
    EXPECT_EQ(rig.Host().FailReports()[0].op, 6u);
    EXPECT_EQ(rig.Host().FailReports()[0].skt_mask, 2u);
    EXPECT_TRUE(rig.LogHas("Not enough good blocks for the image on Skt3"));

    // Device block of image blocks 0..3, 8, 9, 16, 17, 4094, 4095 by host
    // socket.
    const uint32_t img[] = {0, 1, 2, 3, 8, 9, 16, 17, 4094, 4095};
    const std::vector<std::vector<uint32_t>> at = {{0, 2, 3, 4, 8, 9, 16, 17, 4094, 4095},
                                                   {0, 1, 2, 3, 8, 10, 16, 17, 4094, 4095},
                                                   {},
                                                   {0, 1, 2, 3, 8, 9, 16, 17, 4094, 4095}};
    // The bad blocks and the reserve blocks no shift reached: a bad block
    // moves its partition's last image block onto the reserve's first block.
    const std::vector<std::vector<uint32_t>> unused = {{1, 7, 14, 15}, {6, 7, 9, 15}, {}, {6, 7, 14, 15}};
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        sim::NandChip& chip = rig.Chip(n);
        if (n == 3) {
            for (uint32_t d = 0; d < 20; d++)
                EXPECT_TRUE(Untouched(chip, d)) << d;
            for (uint32_t d : {4094u, 4095u})
                EXPECT_TRUE(Untouched(chip, d)) << d;
            continue;
        }
        for (size_t i = 0; i < 10; i++)
            EXPECT_TRUE(BlockOf(chip, at[n - 1][i]) == StampBlock(img[i])) << "image block " << img[i];
        for (uint32_t d : unused[n - 1])
            EXPECT_TRUE(Untouched(chip, d)) << d;
    }
}

// Default loader-table settings: partition 0 (blocks 0..63) is not
// programmed; image blocks from 64 on go in pairs, a pair with a bad block
// passed over; blocks 64..71 carry each socket's own loader table, patched
// into the image pages with their codes. The two counts lie past this
// part's 2112-byte page and are left out with one line.
TEST(PartitionJobs, LoaderTablePagesPerSocket)
{
    const std::vector<std::vector<uint32_t>> bad = {{}, {65}, {3}, {70}};
    JobRig rig(Config({{"Bad block handling type", 183}}, bad));
    const uint32_t kBlocks = 80;
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(StampedImage(kBlocks), &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 4), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 4), 0);
    EXPECT_TRUE(rig.Host().FailReports().empty());
    EXPECT_TRUE(rig.LogHas("Loader table fields past the page are not written: 3284, 3288\n"));

    std::vector<uint8_t> page(kPageBytes);
    for (unsigned n = 1; n <= 4; n++) {
        SCOPED_TRACE("host socket " + std::to_string(n));
        sim::NandChip& chip = rig.Chip(n);
        for (uint32_t d = 0; d < 64; d++)
            ASSERT_TRUE(Untouched(chip, d)) << d;
        for (uint32_t b = 64; b < kBlocks; b++) {
            const uint32_t dev = loadertable::MapFrom64(bad[n - 1], b);
            for (uint32_t p = 0; p < kPages; p++) {
                std::vector<uint8_t> want = StampPage(b, p);
                if (b < 72)
                    want = loadertable::Patched(want, kMainBytes, kPages, b, p, bad[n - 1], 0, 0, 0, false);
                chip.PeekPage(dev, p, page.data());
                ASSERT_TRUE(page == want) << "image block " << b << " on " << dev << " page " << p;
            }
        }
        for (uint32_t b : bad[n - 1])
            EXPECT_TRUE(Untouched(chip, b)) << b;
    }
    // Host socket 2 passes over the pair 64/65, host socket 4 the pair 70/71.
    EXPECT_TRUE(Untouched(rig.Chip(2), 64));
    EXPECT_TRUE(Untouched(rig.Chip(4), 71));
}

}   // namespace
