// Helpers the reserved-area scheme tests share: pages in the forms the tests
// compare, and the event log.
#ifndef TESTS_REMAP_REMAPTESTSUPPORT_H
#define TESTS_REMAP_REMAPTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SchemeHarness.h"

namespace remaptest {

// The harness's names, for the tests that take this namespace.
using testsupport::CatchHostFault;
using testsupport::FailReport;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;

using testsupport::Logged;

// A socket refused at power-up: the event log holds `line` and the host saw
// exactly the one report.
inline ::testing::AssertionResult RefusedOnce(const testsupport::FakeFlashProgAPI& h, const std::string& line,
                                              const FailReport& report)
{
    if (!Logged(h, line))
        return ::testing::AssertionFailure() << "no line \"" << line << "\"";
    if (h.fail_reports.size() != 1)
        return ::testing::AssertionFailure() << h.fail_reports.size() << " reports, not 1";
    const FailReport& r = h.fail_reports[0];
    if (!(r == report))
        return ::testing::AssertionFailure() << "report op " << r.op << " mask " << r.skt_mask << " address "
                                             << r.address << " info " << r.info;
    return ::testing::AssertionSuccess();
}

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// The window's page of image block b, page p.
inline const uint8_t* WindowPage(const ImagePageInfo& w, const testsupport::SchemeGeometry& g, uint32_t b, uint32_t p)
{
    uint64_t off = (static_cast<uint64_t>(b) * g.pages_per_blk + p) * g.PageBytes();
    uint64_t base = (static_cast<uint64_t>(w.img_offset_hi) << 32) | w.img_offset_lo;
    return w.beg_data_p + (off - base);
}

// A device byte stream as a 16-bit bus's page buffer holds it: every pair
// exchanged. An 8-bit buffer is the stream itself.
inline std::vector<uint8_t> StreamToBuffer(std::vector<uint8_t> v, uint32_t data_width)
{
    if (data_width == 16)
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            std::swap(v[i], v[i + 1]);
    return v;
}

// The small geometry with another device size.
inline testsupport::SchemeGeometry Blocks(uint32_t dev_blocks)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = dev_blocks;
    return g;
}

// Blocks(dev_blocks) with an image as large as the device.
inline testsupport::SchemeGeometry WholeImage(uint32_t dev_blocks)
{
    testsupport::SchemeGeometry g = Blocks(dev_blocks);
    g.img_blocks = dev_blocks;
    return g;
}

// NRRelocTable's first 4R + 4 stream bytes, worked out from the layout:
// 'N' 'R', the count, then (bad, replacement) u16 little-endian, then 0xFF.
inline std::vector<uint8_t> RelocHead(uint32_t r, const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    std::vector<uint8_t> v(4 * r + 4, 0xFF);
    v[0] = 0x4E;
    v[1] = 0x52;
    v[2] = static_cast<uint8_t>(entries.size());
    v[3] = static_cast<uint8_t>(entries.size() >> 8);
    for (size_t j = 0; j < entries.size(); j++) {
        v[4 + 4 * j] = static_cast<uint8_t>(entries[j].first);
        v[5 + 4 * j] = static_cast<uint8_t>(entries[j].first >> 8);
        v[6 + 4 * j] = static_cast<uint8_t>(entries[j].second);
        v[7 + 4 * j] = static_cast<uint8_t>(entries[j].second >> 8);
    }
    return v;
}

// The whole table page: the head in the bus's buffer order, then the
// image's own bytes of the page.
inline std::vector<uint8_t> RelocPage(const testsupport::SchemeGeometry& g, const std::vector<uint8_t>& image_page,
                                      uint32_t r, const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    std::vector<uint8_t> head = StreamToBuffer(RelocHead(r, entries), g.data_width);
    std::vector<uint8_t> page = image_page;
    std::copy(head.begin(), head.end(), page.begin());
    return page;
}

// Builds scheme `id` on the harness and expects the set-up fault: code 553
// with `text`.
inline ::testing::AssertionResult RefusesSetUp(testsupport::SchemeHarness& h, uint32_t id, const std::string& text)
{
    testsupport::HostFault f = testsupport::CatchHostFault([&] { h.Build(id); });
    if (f.code == 553u && f.text == text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fault " << f.code << " \"" << f.text << "\", expected 553 \"" << text
                                         << "\"";
}

// Sets each of the features on the harness's host.
inline void SetFeatures(testsupport::SchemeHarness& h, const std::map<std::string, uint32_t>& features)
{
    for (const auto& f : features)
        h.Host().Set(f.first, f.second);
}

// A set-up the scheme refuses: the geometry, the settings given and the
// text of the fault.
struct Refusal {
    const char* name;
    testsupport::SchemeGeometry g;
    std::map<std::string, uint32_t> features;
    std::string text;
};

// Each case on a harness of its own, with its settings: scheme `id` refuses
// it with the case's text.
inline void ExpectRefusals(uint32_t id, const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SchemeHarness h(c.g);
        SetFeatures(h, c.features);
        EXPECT_TRUE(RefusesSetUp(h, id, c.text));
    }
}

// Every 553 the test expects carries this text.
inline std::string FaultText(const testsupport::HostFault& f) { return f.text; }

}   // namespace remaptest

#endif
