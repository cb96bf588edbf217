// Skip schemes in real jobs on four simulated sockets: what the parts hold
// after a program job, and what a read job brings back.
#include <gtest/gtest.h>

#include <cstring>

#include "../jobs/JobWindows.h"
#include "BadBlockMgr.h"

namespace {

using namespace jobs;

sim::ProgrammerConfig SchemeConfig(uint32_t id, std::map<std::string, uint32_t> features = {})
{
    features["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    return cfg;
}

// "Skip bad blocks MLC3": a blank page of the image receives no program
// cycle; the other pages are programmed once.
TEST(SkipJobs, BlankPagesOfMlc3ReceiveNoProgramCycle)
{
    const uint32_t kBlocks = 4;
    std::vector<uint8_t> image = StampedImage(kBlocks);
    // Image block 1, page 7 blank, main and spare.
    std::fill(image.begin() + kBlockBytes + 7 * kPageBytes, image.begin() + kBlockBytes + 8 * kPageBytes, 0xFF);
    sim::ProgrammerConfig cfg = SchemeConfig(139);
    cfg.sockets[0].factory_bad = {1};   // host socket 1: image block 1 on device block 2
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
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
        SchemeConfig(140, {{"BBM RB: Read Chip Blocks From", 2}, {"BBM RB: Total Read Blocks", 6}});
    cfg.sockets[0].factory_bad = {5};
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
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
    sim::ProgrammerConfig cfg = SchemeConfig(53);
    cfg.sockets[1].factory_bad = {2, 3};   // host socket 2: index 2
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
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

}  // namespace
