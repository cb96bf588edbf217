// The MediaTek spare-area codes bit by bit, from their definition: over n
// bytes d[i], the column byte c = XOR of all d[i] gives CP0 = c0^c2^c4^c6,
// CP1 = c1^c3^c5^c7, CP2 = c0^c1^c4^c5, CP3 = c2^c3^c6^c7, CP4 = c0^c1^c2^c3,
// CP5 = c4^c5^c6^c7; the line parities LPe(k) / LPo(k) are the XOR of the
// bit parities of the bytes whose index has bit k clear / set. The tests
// compare the library's packings and the built spares with these.
#ifndef TESTS_MTK_MTKECCREFERENCE_H
#define TESTS_MTK_MTKECCREFERENCE_H

#include <stdint.h>

#include <array>

namespace mtkref {

struct Parities {
    int cp[6];
    int lpe[9];
    int lpo[9];
};

inline int Bit(uint32_t v, int k) { return static_cast<int>((v >> k) & 1u); }

inline Parities Compute(const uint8_t* d, uint32_t n, int address_bits)
{
    Parities p = {};
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++)
        c ^= d[i];
    p.cp[0] = Bit(c, 0) ^ Bit(c, 2) ^ Bit(c, 4) ^ Bit(c, 6);
    p.cp[1] = Bit(c, 1) ^ Bit(c, 3) ^ Bit(c, 5) ^ Bit(c, 7);
    p.cp[2] = Bit(c, 0) ^ Bit(c, 1) ^ Bit(c, 4) ^ Bit(c, 5);
    p.cp[3] = Bit(c, 2) ^ Bit(c, 3) ^ Bit(c, 6) ^ Bit(c, 7);
    p.cp[4] = Bit(c, 0) ^ Bit(c, 1) ^ Bit(c, 2) ^ Bit(c, 3);
    p.cp[5] = Bit(c, 4) ^ Bit(c, 5) ^ Bit(c, 6) ^ Bit(c, 7);
    for (uint32_t i = 0; i < n; i++) {
        int parity = 0;
        for (int b = 0; b < 8; b++)
            parity ^= Bit(d[i], b);
        for (int k = 0; k < address_bits; k++) {
            if (Bit(i, k))
                p.lpo[k] ^= parity;
            else
                p.lpe[k] ^= parity;
        }
    }
    return p;
}

// Eight bits, bit 0 first; -1 stands for a bit without a parity (0).
inline uint8_t Pack(const int (&bits)[8], bool complement)
{
    uint8_t v = 0;
    for (int b = 0; b < 8; b++)
        if (bits[b] >= 0 && (bits[b] ^ (complement ? 1 : 0)))
            v = static_cast<uint8_t>(v | (1u << b));
    return v;
}

// First generation, 512 bytes.
inline std::array<uint8_t, 4> V1(const uint8_t* sector)
{
    Parities p = Compute(sector, 512, 9);
    int b0[8] = {p.cp[0], p.cp[2], p.cp[4], p.lpe[0], p.lpe[1], p.lpe[2], p.lpe[3], p.lpe[4]};
    int b1[8] = {p.lpe[5], p.lpe[6], p.lpe[7], p.lpe[8], -1, -1, -1, -1};
    int b2[8] = {p.cp[1], p.cp[3], p.cp[5], p.lpo[0], p.lpo[1], p.lpo[2], p.lpo[3], p.lpo[4]};
    int b3[8] = {p.lpo[5], p.lpo[6], p.lpo[7], p.lpo[8], -1, -1, -1, -1};
    return {{Pack(b0, false), Pack(b1, false), Pack(b2, false), Pack(b3, false)}};
}

// Second generation, 256 bytes, every parity complemented.
inline std::array<uint8_t, 3> V2of256(const uint8_t* data)
{
    Parities p = Compute(data, 256, 8);
    int b0[8] = {p.lpe[1], p.lpe[2], p.lpe[3], p.lpe[4], p.lpe[5], p.lpe[6], p.lpe[7], -1};
    int b1[8] = {p.lpo[5], p.lpo[6], p.lpo[7], -1, p.cp[0], p.cp[2], p.cp[4], p.lpe[0]};
    int b2[8] = {p.cp[1], p.cp[3], p.cp[5], p.lpo[0], p.lpo[1], p.lpo[2], p.lpo[3], p.lpo[4]};
    return {{Pack(b0, true), Pack(b1, true), Pack(b2, true)}};
}

// Second generation, 8 bytes as the lower half of 16: address bit 3 is 0
// for all of them.
inline std::array<uint8_t, 2> V2of8(const uint8_t* data)
{
    Parities p = Compute(data, 8, 4);
    int b0[8] = {p.cp[0], p.cp[2], p.cp[4], p.lpe[0], p.lpe[1], p.lpe[2], p.lpe[3], -1};
    int b1[8] = {p.cp[1], p.cp[3], p.cp[5], p.lpo[0], p.lpo[1], p.lpo[2], p.lpo[3], -1};
    return {{Pack(b0, true), Pack(b1, true)}};
}

}   // namespace mtkref

#endif
