// What the MediaTek scheme tests share: a small device of this part's page
// form, the partition settings, an image holding the logical block list, and
// the spare each built page must carry, from the layout and the bitwise
// reference of the codes.
#ifndef TESTS_MTK_MTKTESTSUPPORT_H
#define TESTS_MTK_MTKTESTSUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "MtkEccReference.h"
#include "SchemeHarness.h"

namespace mtktest {

typedef std::vector<uint8_t> Bytes;
typedef std::array<uint32_t, 4> Dev;

const uint32_t kFileTrans = 99;
const uint32_t kFdm45 = 157;
const uint32_t kUnused = 0xFFFFFFFFu;

// 1024 blocks of 4 pages of 1024 + 32 words on the x16 bus, at most 100 bad.
inline testsupport::SchemeGeometry Geometry(uint32_t img_blocks)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = 1024;
    g.img_blocks = img_blocks;
    g.pages_per_blk = 4;
    g.blk_bad_max = 100;
    return g;
}

struct Part {
    uint32_t start, size, code_flag, flag, max_blocks;
};

// Partitions 1 .. parts.size(); the rest unused. fdm45: MRFlag and Max
// blocks, else MFlag.
inline void SetPartitions(testsupport::FakeFlashProgAPI& host, const std::vector<Part>& parts, bool fdm45)
{
    for (uint32_t n = 1; n <= 16; n++) {
        Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, 0, 0, 0, 0};
        std::string base = "MTK Partition " + std::to_string(n) + " ";
        host.Set(base + "Start", p.start);
        host.Set(base + "Size", p.size);
        host.Set(base + "CodeFlag", p.code_flag);
        if (fdm45) {
            host.Set(base + "MRFlag", p.flag);
            host.Set(base + "Max blocks", p.max_blocks);
        } else {
            host.Set(base + "MFlag", p.flag);
        }
    }
}

// The image up to the list at image block `list_block`: words little-endian.
inline void SetList(testsupport::FakeFlashProgAPI& host, const testsupport::SchemeGeometry& g, uint32_t list_block,
                    const std::vector<uint32_t>& words)
{
    size_t at = static_cast<size_t>(list_block) * g.pages_per_blk * g.PageBytes();
    host.image.assign(at + 4 * words.size(), 0x00);
    for (size_t k = 0; k < words.size(); k++)
        for (int i = 0; i < 4; i++)
            host.image[at + 4 * k + i] = static_cast<uint8_t>(words[k] >> (8 * i));
}

inline std::vector<uint32_t> Ascending(uint32_t n)
{
    std::vector<uint32_t> v(n);
    for (uint32_t k = 0; k < n; k++)
        v[k] = k;
    return v;
}

using testsupport::Logged;

inline void Put(Bytes& p, size_t at, const Bytes& v)
{
    std::copy(v.begin(), v.end(), p.begin() + static_cast<long>(at));
}
inline Bytes Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// On this x16 page (2048 main bytes, spare from byte 2048) every page is a
// small page: one sector, main bytes 0..511.
const size_t kSpare = 2048;

// An ordinary built page, first generation: ECC at spare 8..11, then the
// sum of spare words 0..30 at spare byte 30.
inline void V1Ordinary(Bytes& p)
{
    std::array<uint8_t, 4> e = mtkref::V1(p.data());
    Put(p, kSpare + 8, Bytes(e.begin(), e.end()));
    uint32_t sum = 0;
    for (size_t j = 0; j < 31; j++)
        sum += p[kSpare + 2 * j] | (p[kSpare + 2 * j + 1] << 8);
    p[kSpare + 30] = static_cast<uint8_t>(sum);
    p[kSpare + 31] = static_cast<uint8_t>(sum >> 8);
}
// A region page, first generation: ECC at spare 4..7 (0..1 is the bad-block
// mark word), the value at 12..15.
inline void V1Region(Bytes& p, uint32_t value)
{
    std::array<uint8_t, 4> e = mtkref::V1(p.data());
    Put(p, kSpare + 4, Bytes(e.begin(), e.end()));
    Put(p, kSpare + 12, Le32(value));
}
// Second generation: the codes of main 0..255 and 256..511 at spare 8..13;
// region pages also the code of spare 0..7 at 14..15.
inline void V2(Bytes& p, bool region)
{
    std::array<uint8_t, 3> a = mtkref::V2of256(p.data());
    std::array<uint8_t, 3> b = mtkref::V2of256(p.data() + 256);
    Put(p, kSpare + 8, {a[0], a[1], a[2], b[0], b[1], b[2]});
    if (region) {
        std::array<uint8_t, 2> e = mtkref::V2of8(p.data() + kSpare);
        Put(p, kSpare + 14, {e[0], e[1]});
    }
}

inline Bytes PageBytes(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

}   // namespace mtktest

#endif
