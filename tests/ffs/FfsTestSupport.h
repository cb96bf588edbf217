// What the FlashFX and i.MX scheme tests share: page fixtures written from
// the layouts, in the bus form of the part.
#ifndef TESTS_FFS_FFSTESTSUPPORT_H
#define TESTS_FFS_FFSTESTSUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Hamming.h"
#include "SchemeHarness.h"

namespace ffstest {

inline std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

using testsupport::Logged;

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

const uint8_t kDbbmTag[4] = {0x42, 0x64, 0xD9, 0x12};

// The complemented software code of each 512-byte sector of a logical page,
// three bytes per sector from spare byte `ecc_at`.
inline void SectorCodes(std::vector<uint8_t>& logical, uint32_t ecc_at)
{
    uint8_t* spare = logical.data() + kFfsMB;
    for (uint32_t k = 0; k < kFfsMB / 512; k++) {
        uint32_t e = NANDCalcSwEcc(logical.data() + 512 * k, 512);
        spare[ecc_at + 3 * k] = static_cast<uint8_t>(~e);
        spare[ecc_at + 3 * k + 1] = static_cast<uint8_t>(~(e >> 8));
        spare[ecc_at + 3 * k + 2] = static_cast<uint8_t>(~(e >> 16));
    }
}

// A header page in the bus form with the BCM5892 spare: logical byte 1 the
// status 0x0F, bytes 2..5 the tag, the sector codes from `ecc_at`, then the
// tag code over the spare's first 32 bytes.
inline std::vector<uint8_t> Bcm5892Page(const std::vector<uint8_t>& page, uint32_t ecc_at)
{
    std::vector<uint8_t> l = Swapped(page);
    uint8_t* spare = l.data() + kFfsMB;
    spare[1] = 0x0F;
    std::copy(kDbbmTag, kDbbmTag + 4, spare + 2);
    SectorCodes(l, ecc_at);
    std::vector<uint8_t> block(512, 0xFF);
    std::copy(spare, spare + 32, block.begin());
    uint32_t t = NANDCalcSwEcc(block.data(), 512);
    uint8_t c1 = static_cast<uint8_t>(~(t >> 8)), c2 = static_cast<uint8_t>(~(t >> 16));
    spare[ecc_at + 12] = static_cast<uint8_t>(~t);
    spare[ecc_at + 13] = static_cast<uint8_t>((c1 >> 4) | ((c2 << 4) & 0xF0));
    return Swapped(l);
}

// A header page in the bus form with the Tera spare: logical bytes 0 FF,
// 1 the status 0x0F, 2..5 the tag, 44 and 45 C2, the sector codes from
// `ecc_at`.
inline std::vector<uint8_t> TeraPage(const std::vector<uint8_t>& page, uint32_t ecc_at)
{
    std::vector<uint8_t> l = Swapped(page);
    uint8_t* spare = l.data() + kFfsMB;
    spare[0] = 0xFF;
    spare[1] = 0x0F;
    std::copy(kDbbmTag, kDbbmTag + 4, spare + 2);
    spare[44] = 0xC2;
    spare[45] = 0xC2;
    SectorCodes(l, ecc_at);
    return Swapped(l);
}

}   // namespace ffstest

#endif
