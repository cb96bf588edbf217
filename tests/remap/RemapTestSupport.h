// Helpers the reserved-area scheme tests share: pages in the forms the tests
// compare, and the event log.
#ifndef TESTS_REMAP_REMAPTESTSUPPORT_H
#define TESTS_REMAP_REMAPTESTSUPPORT_H

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace remaptest {

typedef std::array<uint32_t, 4> Dev;

inline bool Logged(const testsupport::FakeFlashProgAPI& h, const std::string& line)
{
    return std::find(h.evtlog.begin(), h.evtlog.end(), line) != h.evtlog.end();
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

// Every 553 the test expects carries this text.
inline std::string FaultText(const testsupport::HostFault& f) { return f.text; }

}   // namespace remaptest

#endif
