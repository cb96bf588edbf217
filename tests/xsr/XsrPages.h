// Expected pool-control pages, written from their layout: 512-byte sectors
// and 16-byte spare pieces put together by hand.
#ifndef TESTS_XSR_XSRPAGES_H
#define TESTS_XSR_XSRPAGES_H

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

namespace xsrpages {

typedef std::vector<uint8_t> Bytes;

inline Bytes Erased(size_t n) { return Bytes(n, 0xFF); }

// "ULOCKPCH"/"LOCKPCHD" sector: signature, 01 00, partner LE, eight 00.
inline Bytes Header(const char* sig, uint32_t partner)
{
    Bytes s = Erased(512);
    memcpy(s.data(), sig, 8);
    s[8] = 0x01;
    s[9] = 0x00;
    s[10] = static_cast<uint8_t>(partner);
    s[11] = static_cast<uint8_t>(partner >> 8);
    for (int i = 12; i < 20; i++)
        s[i] = 0x00;
    return s;
}

// Map sector: FE FC 01 00, then (bad block, replacement - RBA start) LE.
inline Bytes Map(const std::vector<std::pair<uint16_t, uint16_t>>& entries)
{
    Bytes s = Erased(512);
    s[0] = 0xFE;
    s[1] = 0xFC;
    s[2] = 0x01;
    s[3] = 0x00;
    size_t at = 4;
    for (const auto& e : entries) {
        s[at] = static_cast<uint8_t>(e.first);
        s[at + 1] = static_cast<uint8_t>(e.first >> 8);
        s[at + 2] = static_cast<uint8_t>(e.second);
        s[at + 3] = static_cast<uint8_t>(e.second >> 8);
        at += 4;
    }
    return s;
}

inline Bytes EmptyMap() { return Map({}); }

// The large-page spare record: FF FF FF FF FF FE FF FF, then FF.
inline Bytes LargeSpare()
{
    Bytes p = Erased(16);
    p[5] = 0xFE;
    return p;
}

// A piece with three code bytes at 8..10 (and more after, when given).
inline Bytes WithCode(Bytes piece, const uint8_t* code, size_t n = 3)
{
    for (size_t i = 0; i < n; i++)
        piece[8 + i] = code[i];
    return piece;
}

// A 2112-byte page: four 512-byte sectors, then four 16-byte spare pieces.
inline Bytes LargePage(const Bytes& s0, const Bytes& s1, const Bytes& s2, const Bytes& s3, const Bytes& p0,
                       const Bytes& p1, const Bytes& p2, const Bytes& p3)
{
    Bytes page;
    for (const Bytes* b : {&s0, &s1, &s2, &s3, &p0, &p1, &p2, &p3})
        page.insert(page.end(), b->begin(), b->end());
    return page;
}

// The two bytes of every 16-bit word exchanged.
inline Bytes Swapped(Bytes b)
{
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

inline Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

}   // namespace xsrpages

#endif
