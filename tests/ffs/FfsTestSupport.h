// What the FlashFX and i.MX scheme tests share: page fixtures written from
// the layouts, in the bus form of the part.
#ifndef TESTS_FFS_FFSTESTSUPPORT_H
#define TESTS_FFS_FFSTESTSUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace ffstest {

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

inline bool Logged(const testsupport::FakeFlashProgAPI& h, const std::string& line)
{
    return std::find(h.evtlog.begin(), h.evtlog.end(), line) != h.evtlog.end();
}

inline void Le(std::vector<uint8_t>& p, size_t at, uint32_t v, int width)
{
    for (int i = 0; i < width; i++)
        p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes of every 16-bit unit exchanged (the 16-bit bus form).
inline std::vector<uint8_t> Swapped(std::vector<uint8_t> p)
{
    for (size_t i = 0; i + 1 < p.size(); i += 2)
        std::swap(p[i], p[i + 1]);
    return p;
}

// A FlashFX 3.0 header page in logical order: `user`, `bsize`, `reserve`
// as stored (parity bits included), the map entries given (others FF).
inline std::vector<uint8_t> Ffx3Logical(size_t page_bytes, size_t main_bytes, int copy, uint32_t user, uint16_t bsize,
                                        uint16_t reserve, const std::map<uint32_t, uint32_t>& entries)
{
    std::vector<uint8_t> p(page_bytes, 0xFF);
    const uint8_t sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(sig, sig + 8, p.begin());
    Le(p, 8, user, 4);
    Le(p, 12, bsize, 2);
    Le(p, 14, copy ? 0xFFFF : 0x0000, 2);
    Le(p, 16, user, 4);
    Le(p, 20, bsize, 2);
    Le(p, 22, main_bytes <= 512 ? 512 : 2048, 2);
    Le(p, 26, reserve, 2);
    Le(p, 28, reserve, 2);
    for (const auto& e : entries)
        Le(p, 32 + 4 * e.first, e.second, 4);
    return p;
}

const size_t kFfsMB = 2048;

// The header in logical order over a main area: A reserved blocks, the
// highest good block, the CRC as worked out, and the entries given.
inline std::vector<uint8_t> DbbmMain(uint32_t area, uint32_t header_block, uint32_t crc,
                                     const std::map<uint32_t, uint32_t>& entries)
{
    std::vector<uint8_t> m(kFfsMB, 0xFF);
    const char* sig = "dBBM5.00";
    std::copy(sig, sig + 8, m.begin());
    Le(m, 8, 0, 4);
    Le(m, 12, 12, 4);
    Le(m, 16, 64, 2);
    m[18] = 11;
    m[19] = 0;
    Le(m, 20, area, 2);
    Le(m, 22, 0, 2);
    Le(m, 24, 4096 - area, 4);
    Le(m, 28, area, 4);
    Le(m, 32, 1, 4);
    Le(m, 36, header_block, 4);
    Le(m, 40, 0, 4);
    Le(m, 44, crc, 4);
    for (const auto& e : entries)
        Le(m, 48 + 4 * e.first, e.second, 4);
    return m;
}

// The header page as handed: the header over the main area in the 16-bit
// form, the image page's spare as it stands.
inline std::vector<uint8_t> HeaderPage(const std::vector<uint8_t>& main, const std::vector<uint8_t>& image_page)
{
    std::vector<uint8_t> p = Swapped(main);
    p.insert(p.end(), image_page.begin() + kFfsMB, image_page.end());
    return p;
}

}   // namespace ffstest

#endif
