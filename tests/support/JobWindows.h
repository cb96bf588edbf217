// Jobs as the host runs them: a stamped image handed to the algorithm in
// windows of a few blocks by the job driver, on a simulated programmer with
// four parts.
#ifndef TESTS_SUPPORT_JOBWINDOWS_H
#define TESTS_SUPPORT_JOBWINDOWS_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "ImagePattern.h"
#include "JobDriver.h"
#include "JobRig.h"
#include "NandChip.h"

namespace jobs {

const uint32_t kPages = sim::kImagePagesPerBlock;
const uint32_t kPageBytes = sim::kImagePageBytes;
const uint32_t kMainBytes = sim::kImageMainBytes;
const uint32_t kBlockBytes = sim::kImageBlockBytes;

// The stamped image: each page's main area names its image block and page,
// the spare area is erased.
using sim::StampBlock;
using sim::StampedImage;
using sim::StampPage;

// A four-socket programmer with "Skip Bad Blocks" on the given FPGA.
inline sim::ProgrammerConfig SkipConfig(sim::FpgaChoice fpga, std::map<std::string, uint32_t> features = {})
{
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = fpga;
    if (!cfg.host.features.count("Bad block handling type"))
        cfg.host.features["Bad block handling type"] = 1;
    cfg.strict_chips = false;
    return cfg;
}

enum class Op { Program, Verify, Read };

// Hands image blocks [first, first + count) to the operation in windows of
// `per_window` blocks through the rig's driver; stops at the first window
// that fails. Streamed windows are marked as the host marks them. Read
// windows start as 0x00 and are copied into *readback.
inline int RunWindows(JobRig& rig, Op op, uint32_t first, uint32_t count, uint32_t per_window, bool stream = false,
                      std::vector<uint8_t>* readback = nullptr)
{
    sim::Windows w;
    w.first = first;
    w.count = count;
    w.per_window = per_window;
    w.stream = stream;
    switch (op) {
    case Op::Program: return rig.driver.Program(w);
    case Op::Verify: return rig.driver.Verify(w);
    default: {
        w.read_fill = 0x00;
        std::vector<uint8_t> got;
        int r = rig.driver.Read(w, &got);
        if (readback)
            readback->insert(readback->end(), got.begin(), got.end());
        return r;
    }
    }
}

// The block's pages as the part holds them.
inline std::vector<uint8_t> BlockOf(sim::NandChip& chip, uint32_t block)
{
    std::vector<uint8_t> out(kBlockBytes);
    for (uint32_t p = 0; p < kPages; p++)
        chip.PeekPage(block, p, &out[p * kPageBytes]);
    return out;
}

}   // namespace jobs

#endif
