// Small helpers the skip-scheme tests share: the harness's answers in the
// forms the tests compare.
#ifndef TESTS_SKIP_SKIPTESTSUPPORT_H
#define TESTS_SKIP_SKIPTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace skiptest {

// The harness's names, for the tests that take this namespace.
using testsupport::CatchHostFault;
using testsupport::FailReport;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;

using testsupport::Logged;

// The power-up's failure reports are one: operation 6 for the sockets in
// `skt_mask`, refused.
inline ::testing::AssertionResult OneRefusal(const testsupport::FakeFlashProgAPI& h, uint32_t skt_mask)
{
    if (h.fail_reports.size() != 1)
        return ::testing::AssertionFailure() << h.fail_reports.size() << " failure reports";
    const testsupport::FailReport& r = h.fail_reports[0];
    if (r.op != 6u || r.skt_mask != skt_mask)
        return ::testing::AssertionFailure() << "operation " << r.op << " for sockets 0x" << std::hex << r.skt_mask;
    return ::testing::AssertionSuccess();
}

// The bytes a page pointer holds, `n` of them.
inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// A page of `n` bytes of `fill` with `head` written from byte `at`.
inline std::vector<uint8_t> PageOf(size_t n, uint8_t fill, size_t at = 0, const std::vector<uint8_t>& head = {})
{
    std::vector<uint8_t> p(n, fill);
    for (size_t i = 0; i < head.size() && at + i < n; i++)
        p[at + i] = head[i];
    return p;
}

// Blocks from, from + 1, .., from + count - 1: a run of bad blocks.
inline std::vector<uint32_t> BlockRun(uint32_t from, uint32_t count)
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count; i++)
        v.push_back(from + i);
    return v;
}

// The window's page of image block b, page p (the stamped image).
inline const uint8_t* WindowPage(const ImagePageInfo& w, const testsupport::SchemeGeometry& g, uint32_t b, uint32_t p)
{
    uint64_t off = (static_cast<uint64_t>(b) * g.pages_per_blk + p) * g.PageBytes();
    uint64_t base = (static_cast<uint64_t>(w.img_offset_hi) << 32) | w.img_offset_lo;
    return w.beg_data_p + (off - base);
}

}  // namespace skiptest

#endif
