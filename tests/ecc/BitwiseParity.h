// Bit-by-bit reference for the line-and-column parity codes of ecc/,
// written from their definition and sharing nothing with ecc/: the tests
// hold the parity core and its packings against it, and bench/ecc_bench
// measures the sector code against the same reference.
#ifndef TESTS_ECC_BITWISEPARITY_H
#define TESTS_ECC_BITWISEPARITY_H

#include <stddef.h>
#include <stdint.h>

namespace ref {

// The XOR of the data bits whose address 8 * (B XOR x) + b (byte B, bit b)
// has bit i equal to v.
inline unsigned Parity(const uint8_t* d, size_t n, unsigned i, unsigned v, unsigned x = 0)
{
    unsigned p = 0;
    for (size_t B = 0; B < n; B++)
        for (unsigned b = 0; b < 8; b++) {
            const size_t a = 8 * (B ^ x) + b;
            if (((a >> i) & 1u) == v)
                p ^= (d[B] >> b) & 1u;
        }
    return p;
}

// The 3-byte code of a 512-byte sector: LP0..LP17 (LP(2k) over the bytes
// whose address bit k is 0, LP(2k + 1) over those with it 1) in bits 0..17,
// CP0..CP5 (the same over the bit numbers) in bits 18..23.
inline uint32_t SectorCode(const uint8_t* d)
{
    uint32_t c = 0;
    for (unsigned k = 0; k < 9; k++) {
        c |= Parity(d, 512, 3 + k, 0) << (2 * k);
        c |= Parity(d, 512, 3 + k, 1) << (2 * k + 1);
    }
    for (unsigned j = 0; j < 3; j++) {
        c |= Parity(d, 512, j, 0) << (18 + 2 * j);
        c |= Parity(d, 512, j, 1) << (19 + 2 * j);
    }
    return c;
}

}  // namespace ref

#endif
