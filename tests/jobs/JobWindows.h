// Jobs as the host runs them: a stamped image handed to the algorithm in
// windows of a few blocks, on a simulated programmer with four parts.
#ifndef TESTS_JOBS_JOBWINDOWS_H
#define TESTS_JOBS_JOBWINDOWS_H

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FlashAlg64.h"
#include "JobRig.h"
#include "NandChip.h"

namespace jobs {

const uint32_t kPages = 64;
const uint32_t kPageBytes = 2112;
const uint32_t kMainBytes = 2048;
const uint32_t kBlockBytes = kPages * kPageBytes;

// Page p of image block b of the stamped image: the main area repeats the
// four bytes (b >> 8, b & 0xFF, p, 0x5A); the spare area is erased.
inline std::vector<uint8_t> StampPage(uint32_t b, uint32_t p)
{
    std::vector<uint8_t> page(kPageBytes, 0xFF);
    for (uint32_t i = 0; i < kMainBytes; i += 4) {
        page[i] = static_cast<uint8_t>(b >> 8);
        page[i + 1] = static_cast<uint8_t>(b);
        page[i + 2] = static_cast<uint8_t>(p);
        page[i + 3] = 0x5A;
    }
    return page;
}

inline std::vector<uint8_t> StampedImage(uint32_t blocks)
{
    std::vector<uint8_t> img;
    img.reserve(static_cast<size_t>(blocks) * kBlockBytes);
    for (uint32_t b = 0; b < blocks; b++)
        for (uint32_t p = 0; p < kPages; p++) {
            std::vector<uint8_t> page = StampPage(b, p);
            img.insert(img.end(), page.begin(), page.end());
        }
    return img;
}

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
// `per_window` blocks; stops at the first window that fails. Streamed
// windows are marked as the host marks them (src_type 4, no seek position).
// Read windows are copied into *readback.
inline int RunWindows(JobRig& rig, Op op, uint32_t first, uint32_t count, uint32_t per_window, bool stream = false,
                      std::vector<uint8_t>* readback = nullptr)
{
    std::vector<uint8_t> buf;
    for (uint32_t b = first; b < first + count; b += per_window) {
        uint32_t n = first + count - b < per_window ? first + count - b : per_window;
        ImagePageInfo w = rig.Host().Image().Window(b, n, buf);
        if (stream && op != Op::Read) {
            w.src_type = IMG_SRC_STREAM;
            w.seek_pos = IMG_SEEK_USE_OFFSET;
        }
        int r;
        switch (op) {
        case Op::Program:
            rig.Host().SetHostOp(HOST_OP_PROGRAM);
            r = rig.Paging()->Program(w);
            break;
        case Op::Verify:
            rig.Host().SetHostOp(HOST_OP_VERIFY);
            r = rig.Paging()->Verify(w);
            break;
        default:
            if (readback)
                std::fill(buf.begin(), buf.end(), 0x00);
            r = rig.Paging()->Read(w);
            if (readback)
                readback->insert(readback->end(), buf.begin(), buf.end());
            break;
        }
        if (r != 0)
            return r;
    }
    return 0;
}

// The block's pages as the part holds them.
inline std::vector<uint8_t> BlockOf(sim::NandChip& chip, uint32_t block)
{
    std::vector<uint8_t> out(kBlockBytes);
    for (uint32_t p = 0; p < kPages; p++)
        chip.PeekPage(block, p, &out[p * kPageBytes]);
    return out;
}

inline std::vector<uint8_t> StampBlock(uint32_t b)
{
    std::vector<uint8_t> out;
    for (uint32_t p = 0; p < kPages; p++) {
        std::vector<uint8_t> page = StampPage(b, p);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

}  // namespace jobs

#endif
