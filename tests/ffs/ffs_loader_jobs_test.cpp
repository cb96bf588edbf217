// The loader and file-system partition schemes in real jobs on four
// simulated sockets: what each socket's part holds after a program job,
// against pages put together by hand from their layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "JobWindows.h"

namespace {

using namespace jobs;
using Bytes = std::vector<uint8_t>;

// bad[i]: the factory bad blocks of host socket i + 1.
sim::ProgrammerConfig FfsConfig(uint32_t id, std::map<std::string, uint32_t> features,
                                const std::vector<std::vector<uint32_t>>& bad)
{
    features["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    for (size_t i = 0; i < bad.size() && i < 4; i++)
        cfg.sockets[i].factory_bad = bad[i];
    return cfg;
}

Bytes PageOf(sim::NandChip& chip, uint32_t block, uint32_t page)
{
    Bytes b(kPageBytes);
    chip.PeekPage(block, page, b.data());
    return b;
}

void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> v)
{
    std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
}

// ---- Skip HCC EFFS ---------------------------------------------------------

// Host sockets 1 and 4 without bad blocks, 2 with block 0 bad, 3 with 5 and
// 700: the last page of device block 0 holds each socket's page, the image
// skips the bad blocks, a read brings the part's pages into the image window.
TEST(FfsJobs, HccEffsPagePerSocket)
{
    const uint32_t kBlocks = 8;
    Bytes image = StampedImage(kBlocks);
    sim::ProgrammerConfig cfg = FfsConfig(166, {}, {{}, {0}, {5, 700}, {}});
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_TRUE(rig.LogHas("Block 0 is bad on Skt2"));
    ASSERT_EQ(RunWindows(rig, Op::Program, 0, kBlocks, 2), 0);
    ASSERT_EQ(RunWindows(rig, Op::Verify, 0, kBlocks, 2), 0);

    // No bad blocks: count 0, CRC of 00 00 and 2038 x FF, ECC word of the
    // main area, worked out from the layout.
    Bytes clean(kPageBytes, 0xFF);
    Put(clean, 0, {0x42, 0x23, 0x1A, 0xBB, 0x7C, 0x8C, 0x68, 0x81, 0x00, 0x00});
    Put(clean, 2048, {0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0xFF, 0x26, 0x00, 0x53, 0x74, 0x98, 0x78});
    for (unsigned skt : {1u, 4u}) {
        SCOPED_TRACE(skt);
        EXPECT_TRUE(PageOf(rig.Chip(skt), 0, kPages - 1) == clean);
        EXPECT_TRUE(PageOf(rig.Chip(skt), 0, 0) == StampPage(0, 0));
        EXPECT_TRUE(BlockOf(rig.Chip(skt), 5) == StampBlock(5));
    }
    // Host socket 3: count 2, blocks 5 and 700 (0x02BC); CRC and ECC of this
    // content from the bit-by-bit definitions.
    Bytes listed = clean;
    Put(listed, 8, {0x02, 0x00, 0x05, 0x00, 0xBC, 0x02});
    {
        uint32_t crc = 1;
        for (size_t i = 8; i < 2048; i++)
            for (int k = 0; k < 8; k++)
                crc = ((crc ^ (listed[i] >> k)) & 1u) ? (crc >> 1) ^ 0x84088000u : crc >> 1;
        uint32_t ecc = 0;
        for (size_t i = 0; i < 2048; i++)
            for (int k = 0; k < 8; k++)
                if (i >= 4 && i < 8 ? (crc >> (8 * (i - 4) + k)) & 1u : (listed[i] >> k) & 1u)
                    ecc ^= 0xFFFFu * static_cast<uint32_t>(8 * i + k + 1);
        for (int k = 0; k < 4; k++) {
            listed[4 + k] = static_cast<uint8_t>(crc >> (8 * k));
            listed[2052 + k] = static_cast<uint8_t>(ecc >> (8 * k));
        }
    }
    EXPECT_TRUE(PageOf(rig.Chip(3), 0, kPages - 1) == listed);
    EXPECT_TRUE(BlockOf(rig.Chip(3), 6) == StampBlock(5));
    EXPECT_EQ(rig.Chip(2).PageProgramCount(0, kPages - 1), 0u);

    Bytes readback;
    ASSERT_EQ(RunWindows(rig, Op::Read, 0, 1, 1, false, &readback), 0);
    ASSERT_EQ(readback.size(), kBlockBytes);
    // The read lands in the image window, not in the scheme's page buffers:
    // the part's page comes back as the part holds it, and the buffers still
    // hold what the next program job hands out.
    EXPECT_TRUE(Bytes(readback.end() - kPageBytes, readback.end()) == clean);
    EXPECT_TRUE(Bytes(readback.begin(), readback.begin() + kPageBytes) == StampPage(0, 0));
}

}  // namespace
