// A bad-block scheme in real jobs: the programmer set up for it, the image
// loaded and the part powered up, program and verify over ranges of image
// blocks, and the pages the parts hold afterwards.
#ifndef TESTS_SUPPORT_SCHEMEJOBS_H
#define TESTS_SUPPORT_SCHEMEJOBS_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "JobWindows.h"

namespace jobs {

// Four sockets on the accelerated FPGA with "Bad block handling type" `id`;
// bad_by_host_socket[k] are the factory bad blocks of host socket k + 1.
inline sim::ProgrammerConfig SchemeJobConfig(uint32_t id, std::map<std::string, uint32_t> features = {},
                                             const std::vector<std::vector<uint32_t>>& bad_by_host_socket = {})
{
    features["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    for (size_t k = 0; k < bad_by_host_socket.size() && k < 4; k++)
        cfg.sockets[k].factory_bad = bad_by_host_socket[k];
    return cfg;
}

// Hands the image to the host, then Initialize and power-up.
inline ::testing::AssertionResult LoadAndPowerUp(JobRig& rig, const std::vector<uint8_t>& image)
{
    std::string err;
    if (!rig.Host().Image().SetBytes(image, &err))
        return ::testing::AssertionFailure() << "image: " << err;
    rig.alg->Initialize();
    int r = rig.alg->PowerUp();
    if (r != 0)
        return ::testing::AssertionFailure() << "power-up returned " << r;
    return ::testing::AssertionSuccess();
}

// Image blocks [first, first + count), in windows of per_window blocks
// (0: the size the caller gives for all ranges).
struct Range {
    uint32_t first;
    uint32_t count;
    uint32_t per_window = 0;
};

// Runs the operation over the ranges in order; names the first that fails.
inline ::testing::AssertionResult RunRanges(JobRig& rig, Op op, const std::vector<Range>& ranges,
                                            uint32_t per_window = 1)
{
    for (const Range& w : ranges) {
        int r = RunWindows(rig, op, w.first, w.count, w.per_window ? w.per_window : per_window);
        if (r != 0)
            return ::testing::AssertionFailure() << (op == Op::Program  ? "program"
                                                     : op == Op::Verify ? "verify"
                                                                        : "read")
                                                 << " from block " << w.first << " returned " << r;
    }
    return ::testing::AssertionSuccess();
}

// A page as the part holds it.
inline std::vector<uint8_t> PageOf(sim::NandChip& chip, uint32_t block, uint32_t page)
{
    std::vector<uint8_t> out(kPageBytes);
    chip.PeekPage(block, page, out.data());
    return out;
}

}   // namespace jobs

#endif
