// What the partition-scheme tests share: partition settings, the host's
// block selection and the harness's answers in the forms the tests compare.
#ifndef TESTS_MPF_MPFTESTSUPPORT_H
#define TESTS_MPF_MPFTESTSUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace mpftest {

// The harness's names, for the tests that take this namespace.
using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

// Block ranges [first, last].
typedef std::vector<std::pair<uint32_t, uint32_t>> Ranges;

typedef std::array<uint32_t, 4> Dev;
const uint32_t kNone = 0xFFFFFFFFu;

struct Part {
    int32_t start;
    uint32_t end;
    uint32_t length;
};

// Sixteen partitions of 256 blocks from block 0, 250 data blocks each but
// the last, which has `last_length`; and the data ranges of the first
// fifteen, followed by `last`.
inline std::vector<Part> SixteenParts(uint32_t last_length)
{
    std::vector<Part> parts;
    for (uint32_t n = 0; n < 16; n++)
        parts.push_back({static_cast<int32_t>(256 * n), 256 * n + 255, n == 15 ? last_length : 250});
    return parts;
}
inline Ranges SixteenPartsSelection(std::pair<uint32_t, uint32_t> last)
{
    Ranges want;
    for (uint32_t n = 0; n < 15; n++)
        want.push_back({256 * n, 256 * n + 249});
    want.push_back(last);
    return want;
}

// Partition settings "<prefix> <first + n> Start/End/Length" for n = 0 ..
// count - 1: parts first, the others unused (Start -1, End -1, Length 0).
inline void SetParts(testsupport::FakeFlashProgAPI& host, const std::vector<Part>& parts,
                     const std::string& prefix = "QMP Partition", uint32_t first = 1, uint32_t count = 16)
{
    for (uint32_t n = 0; n < count; n++) {
        Part p = n < parts.size() ? parts[n] : Part{-1, kNone, 0};
        std::string base = prefix + " " + std::to_string(n + first) + " ";
        host.Set(base + "Start", static_cast<uint32_t>(p.start));
        host.Set(base + "End", p.end);
        host.Set(base + "Length", p.length);
    }
}

using testsupport::Logged;
using testsupport::SelectedRanges;

// The codes of a scheme's mark map up to and including its end code.
inline std::vector<uint16_t> MarkCodes(BadBlockMgr* s)
{
    std::vector<uint16_t> v;
    const uint16_t* m = s->GetSpecialBBmark();
    for (size_t i = 0; m && i < 4096; i++) {
        v.push_back(m[i]);
        if (m[i] == 15)
            break;
    }
    return v;
}

// A map of `entries` codes, all 0 but the given ones, the last 15.
inline std::vector<uint16_t> Codes(size_t entries, const std::vector<std::pair<size_t, uint16_t>>& at)
{
    std::vector<uint16_t> v(entries, 0);
    v.back() = 15;
    for (const auto& a : at)
        v[a.first] = a.second;
    return v;
}

}   // namespace mpftest

#endif
