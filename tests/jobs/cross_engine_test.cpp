// One image, three engines: a 40-block stamped image with "Skip Bad Blocks"
// and different factory bad blocks per socket, programmed and verified by
// CPU cycles (standard FPGA), by the state machine (accelerated FPGA) and by
// Zip-Burst streaming (Nand-ZB FPGA), always in windows of three blocks.
#include <gtest/gtest.h>

#include "FpgaBoard.h"
#include "JobWindows.h"

namespace {

using namespace jobs;

const uint32_t kImageBlocks = 40;
const uint32_t kWindow = 3;
const uint32_t kLookedAt = 48;   // device blocks compared across engines

// Where the skip translation puts image block i on each host socket, worked
// out by hand from the factory bad blocks below: runs of image blocks and
// the device block the run starts at.
struct Run {
    uint32_t img_first, img_last, dev_first;
};
struct SocketLayout {
    unsigned host_socket;
    std::vector<uint32_t> factory_bad;
    std::vector<Run> runs;
};

const SocketLayout kLayout[] = {
    // bad 3 and 17: 0-2 stay, 3-15 move up one, 16-39 two
    {1, {3, 17}, {{0, 2, 0}, {3, 15, 4}, {16, 39, 18}}},
    // bad 5, 6 and 30: 0-4 stay, 5-27 move up two, 28-39 three
    {2, {5, 6, 30}, {{0, 4, 0}, {5, 27, 7}, {28, 39, 31}}},
    // no bad block
    {3, {}, {{0, 39, 0}}},
    // bad 12 and 40: 0-11 stay, 12-38 move up one, 39 lands on 41
    {4, {12, 40}, {{0, 11, 0}, {12, 38, 13}, {39, 39, 41}}},
};

uint32_t DeviceBlockOf(const SocketLayout& l, uint32_t img)
{
    for (const Run& r : l.runs)
        if (img >= r.img_first && img <= r.img_last)
            return r.dev_first + (img - r.img_first);
    return 0xFFFFFFFFu;
}

struct EngineCase {
    const char* name;
    sim::FpgaChoice fpga;
    bool stream;
    const char* program_trace;   // what the chosen engine prints when it starts
    const char* verify_trace;
};

const EngineCase kEngines[] = {
    {"cpu_standard_fpga", sim::FpgaChoice::Standard, false, "StdNand::Program() blk ", "StdNand::Verify() blk "},
    {"state_machine_accelerated_fpga", sim::FpgaChoice::Accelerated, false, "StdNand::Program_SM() blk ",
     "StdNand::Verify_SM() blk "},
    {"zip_burst_streamed_windows", sim::FpgaChoice::NandZB, true, "StdNand::Program_ZB() blk ",
     "StdNand::Verify _ZB() blk "},
};

// FNV-1a over the looked-at blocks of one part.
uint64_t Digest(sim::NandChip& chip)
{
    uint64_t h = 1469598103934665603ull;
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t b = 0; b < kLookedAt; b++)
        for (uint32_t p = 0; p < kPages; p++) {
            chip.PeekPage(b, p, page.data());
            for (uint8_t c : page) {
                h ^= c;
                h *= 1099511628211ull;
            }
        }
    return h;
}

TEST(CrossEngine, StampedImageLandsOnTheGoodBlocksAlikeOnEveryEngine)
{
    const std::vector<uint8_t> image = StampedImage(kImageBlocks);
    std::vector<std::vector<uint64_t>> digests;
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(e.name);
        sim::ProgrammerConfig cfg = SkipConfig(e.fpga);
        for (const SocketLayout& l : kLayout)
            cfg.sockets[l.host_socket - 1].factory_bad = l.factory_bad;
        JobRig rig(cfg);
        std::string err;
        ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
        rig.alg->Initialize();
        ASSERT_EQ(rig.alg->PowerUp(), 0);

        EXPECT_EQ(RunWindows(rig, Op::Program, 0, kImageBlocks, kWindow, e.stream), 0);
        EXPECT_EQ(RunWindows(rig, Op::Verify, 0, kImageBlocks, kWindow, e.stream), 0);
        std::vector<uint8_t> readback;
        EXPECT_EQ(RunWindows(rig, Op::Read, 0, kImageBlocks, kWindow, false, &readback), 0);
        EXPECT_TRUE(readback == image) << "the read does not return the image";

        const std::string con = dbgcon::Contents();
        EXPECT_NE(con.find(e.program_trace), std::string::npos) << "program ran on another engine";
        EXPECT_NE(con.find(e.verify_trace), std::string::npos) << "verify ran on another engine";
        EXPECT_TRUE(rig.Host().FailReports().empty());
        for (const std::string& m : rig.prog.Board()->Fpga().Errors())
            ADD_FAILURE() << "FPGA: " << m;
        if (e.stream) {
            EXPECT_GT(rig.prog.Board()->Fpga().Counters().stream_units, 0u);
        }

        std::vector<uint64_t> d;
        for (const SocketLayout& l : kLayout) {
            sim::NandChip& chip = rig.Chip(l.host_socket);
            SCOPED_TRACE("host socket " + std::to_string(l.host_socket));
            EXPECT_EQ(chip.Counters().violations, 0u);
            EXPECT_EQ(chip.Counters().double_programs, 0u);
            std::vector<bool> used(kLookedAt, false);
            for (uint32_t i = 0; i < kImageBlocks; i++) {
                uint32_t dev = DeviceBlockOf(l, i);
                ASSERT_LT(dev, kLookedAt);
                used[dev] = true;
                EXPECT_TRUE(BlockOf(chip, dev) == StampBlock(i)) << "image block " << i << " not on device block " << dev;
            }
            for (uint32_t b = 0; b < kLookedAt; b++) {
                if (used[b])
                    continue;
                bool bad = std::find(l.factory_bad.begin(), l.factory_bad.end(), b) != l.factory_bad.end();
                EXPECT_EQ(chip.BlockChar(b), bad ? 'B' : '.') << "device block " << b;
            }
            d.push_back(Digest(chip));
        }
        digests.push_back(d);
        rig.alg->PowerDown();
        EXPECT_TRUE(rig.Host().FailReports().empty()) << "the power-down scan found other bad blocks";
    }
    ASSERT_EQ(digests.size(), 3u);
    EXPECT_EQ(digests[0], digests[1]) << "CPU and state machine differ";
    EXPECT_EQ(digests[0], digests[2]) << "CPU and Zip-Burst differ";
}

}  // namespace
