// The block-0 record pages of "Skip MPF BTSS" worked out from their layout,
// the CRC and BCH parity from the bitwise references of the code tests.
#ifndef TESTS_MPF_BTSSPAGES_H
#define TESTS_MPF_BTSSPAGES_H

#include <stdint.h>

#include <vector>

#include "BitwiseCodes.h"

namespace btsspages {

const size_t kMain = 2048;
const size_t kPage = 2048 + 64;

// The record's CRC as its layout defines it: poly 0x8005, start 0x4F4E,
// most significant bit first, no reflection, no final XOR.
inline uint16_t RecordCrc(const uint8_t* p, size_t n)
{
    const CrcParams params = {16, 0x8005, 0x4F4E, false, false, 0};
    return static_cast<uint16_t>(ref::Crc(params, p, n));
}

// The BCH fields of a page's spare area: 13 parity bytes of each 512-byte
// sector at M + 4 + 14k, the rest 0xFF.
inline void PutParity(std::vector<uint8_t>& page)
{
    static const ref::Bits gen = ref::BchGenerator(13, 8, 0x201B);
    for (size_t k = 0; k < 4; k++) {
        std::vector<uint8_t> par = ref::BchParity(gen, page.data() + 512 * k, 512);
        std::copy(par.begin(), par.end(), page.begin() + static_cast<long>(kMain + 4 + 14 * k));
    }
}

inline std::vector<uint8_t> ListPage(const std::vector<uint16_t>& bad)
{
    std::vector<uint8_t> p(kPage, 0xFF);
    const uint8_t head[6] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, static_cast<uint8_t>(bad.size())};
    std::copy(head, head + 6, p.begin());
    size_t at = 6;
    for (uint16_t b : bad) {
        p[at++] = static_cast<uint8_t>(b >> 8);
        p[at++] = static_cast<uint8_t>(b);
    }
    uint16_t crc = RecordCrc(p.data(), at);
    p[at] = static_cast<uint8_t>(crc);
    p[at + 1] = static_cast<uint8_t>(crc >> 8);
    PutParity(p);
    return p;
}

inline std::vector<uint8_t> StatusPage(uint8_t count)
{
    std::vector<uint8_t> p(kPage, 0xFF);
    const uint8_t head[16] = {0x53, 0x54, 0x41, 0x54, 0x00, count, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    std::copy(head, head + 16, p.begin());
    std::fill(p.begin() + 1266, p.begin() + 1270, 0);
    uint16_t crc = RecordCrc(p.data(), 2020);
    p[2020] = static_cast<uint8_t>(crc);
    p[2021] = static_cast<uint8_t>(crc >> 8);
    PutParity(p);
    return p;
}

}   // namespace btsspages

#endif
