// A bad-block scheme in real jobs: the programmer set up for it, the image
// loaded and the part powered up, program and verify over ranges of image
// blocks, and the pages the parts hold afterwards.
#ifndef TESTS_SUPPORT_SCHEMEJOBS_H
#define TESTS_SUPPORT_SCHEMEJOBS_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobWindows.h"

namespace jobs {

// Four sockets on the accelerated FPGA with the features, `extra` set over
// them; bad_by_host_socket[k] are the factory bad blocks of host socket k + 1.
inline sim::ProgrammerConfig AcceleratedConfig(std::map<std::string, uint32_t> features,
                                               const std::map<std::string, uint32_t>& extra = {},
                                               const std::vector<std::vector<uint32_t>>& bad_by_host_socket = {})
{
    for (const auto& e : extra)
        features[e.first] = e.second;
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    for (size_t k = 0; k < bad_by_host_socket.size() && k < 4; k++)
        cfg.sockets[k].factory_bad = bad_by_host_socket[k];
    return cfg;
}

// AcceleratedConfig with "Bad block handling type" `id`, chips that let a
// scheme program a page more than once.
inline sim::ProgrammerConfig SchemeJobConfig(uint32_t id, std::map<std::string, uint32_t> features = {},
                                             const std::vector<std::vector<uint32_t>>& bad_by_host_socket = {})
{
    features["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = AcceleratedConfig(std::move(features), {}, bad_by_host_socket);
    cfg.strict_chips = false;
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

// A page of host socket `host` as the part holds it.
inline std::vector<uint8_t> HostPage(JobRig& rig, unsigned host, uint32_t block, uint32_t page = 0)
{
    return PageOf(rig.Chip(host), block, page);
}

// One job through the driver: erase first when asked, then program and
// verify the image blocks of `ranges`.
inline const sim::JobRecord& ProgramVerifyJob(JobRig& rig, bool erase, const std::vector<sim::BlockRange>& ranges)
{
    sim::JobPlan plan;
    if (erase)
        plan.operations.push_back(sim::JobOp::Erase);
    plan.operations.push_back(sim::JobOp::Program);
    plan.operations.push_back(sim::JobOp::Verify);
    plan.ranges = ranges;
    return rig.driver.Run(plan);
}

// The job's event log holds the line / a line with the text in it.
inline bool LoggedLine(const sim::JobRecord& r, const std::string& line)
{
    return std::find(r.event_log.begin(), r.event_log.end(), line) != r.event_log.end();
}
inline bool LoggedText(const sim::JobRecord& r, const std::string& text)
{
    for (const std::string& l : r.event_log)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// Between jobs a bad block loses its factory mark: every page erased, the
// block's flags cleared.
inline void LoseMark(sim::NandChip& chip, uint32_t block)
{
    for (uint32_t p = 0; p < kPages; p++)
        chip.RestorePage(block, p, nullptr, 0);
    chip.RestoreBlock(block, 0, 0);
}

// Flips the bits of `mask` in byte `at` of page 0 of `block`, as written once.
inline void FlipPageZeroBits(sim::NandChip& chip, uint32_t block, size_t at, uint8_t mask)
{
    std::vector<uint8_t> p = PageOf(chip, block, 0);
    p[at] ^= mask;
    chip.RestorePage(block, 0, p.data(), 1);
}

// The job stopped at set-up with code 553 and a text that holds `text`.
inline ::testing::AssertionResult RefusedAtSetUp(const sim::JobRecord& r, const std::string& text)
{
    if (!r.fatal)
        return ::testing::AssertionFailure() << "the job did not stop";
    if (r.fatal_code != 553u)
        return ::testing::AssertionFailure() << "code " << r.fatal_code << ", not 553: " << r.fatal_text;
    if (r.fatal_text.find(text) == std::string::npos)
        return ::testing::AssertionFailure() << "text: " << r.fatal_text;
    return ::testing::AssertionSuccess();
}

// The image handed to the host, Initialize and power-up, then the image
// blocks [0, blocks) programmed and (when `verify`) verified in windows of
// two blocks; the first non-zero return.
inline int ProgramJob(JobRig& rig, const std::vector<uint8_t>& image, uint32_t blocks, bool verify = true)
{
    std::string err;
    EXPECT_TRUE(rig.Host().Image().SetBytes(image, &err)) << err;
    rig.alg->Initialize();
    int r = rig.alg->PowerUp();
    if (r != 0)
        return r;
    r = RunWindows(rig, Op::Program, 0, blocks, 2);
    if (r == 0 && verify)
        r = RunWindows(rig, Op::Verify, 0, blocks, 2);
    return r;
}

// What device block d holds after a job, entry d of a layout: image block k
// (k >= 0), no program cycle on any page (an unused or a factory-bad block),
// or not checked here.
const int kUnused = -1;
const int kFactoryBad = -2;
const int kNotChecked = -3;

// Device blocks 0 .. layout.size() - 1 of the chip against the image: a page
// in `left_out` (image block, page) got no program cycle, one in `own` is the
// scheme's own and not compared.
inline void ExpectDeviceBlocks(sim::NandChip& chip, const std::vector<uint8_t>& image, const std::vector<int>& layout,
                               const std::set<std::pair<int, uint32_t>>& left_out = {},
                               const std::set<std::pair<int, uint32_t>>& own = {})
{
    std::vector<uint8_t> page(kPageBytes);
    for (size_t dev = 0; dev < layout.size(); dev++) {
        int img = layout[dev];
        if (img == kNotChecked)
            continue;
        SCOPED_TRACE("device block " + std::to_string(dev));
        for (uint32_t p = 0; p < kPages; p++) {
            if (img < 0 || left_out.count({img, p})) {
                ASSERT_EQ(chip.PageProgramCount(static_cast<uint32_t>(dev), p), 0u) << "page " << p;
                continue;
            }
            if (own.count({img, p}))
                continue;
            chip.PeekPage(static_cast<uint32_t>(dev), p, page.data());
            const uint8_t* at = &image.at((static_cast<size_t>(img) * kPages + p) * kPageBytes);
            ASSERT_TRUE(std::equal(page.begin(), page.end(), at)) << "image block " << img << " page " << p;
        }
    }
}

// A read job's bytes: the stamped image blocks `placed`, and 0x00 (the read
// fill) for the blocks in `unread`.
inline void ExpectReadBack(const std::vector<uint8_t>& readback, const std::vector<uint32_t>& placed,
                           const std::vector<uint32_t>& unread)
{
    for (uint32_t b : placed) {
        std::vector<uint8_t> got(readback.begin() + b * kBlockBytes, readback.begin() + (b + 1) * kBlockBytes);
        EXPECT_TRUE(got == StampBlock(b)) << b;
    }
    for (uint32_t b : unread) {
        std::vector<uint8_t> got(readback.begin() + b * kBlockBytes, readback.begin() + (b + 1) * kBlockBytes);
        EXPECT_TRUE(got == std::vector<uint8_t>(kBlockBytes, 0x00)) << b;
    }
}

}   // namespace jobs

#endif
