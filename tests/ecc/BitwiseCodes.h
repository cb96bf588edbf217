// Bit-by-bit references for the CRC, BCH and Reed-Solomon codes of ecc/,
// written from the codes' definitions and sharing nothing with ecc/ but its
// parameter records: the tests hold the table-driven codes against them, and
// bench/ecc_bench measures the BCH encoder against the same reference.
//
// Deliberately plain: one bit, one coefficient, one field element at a time.
#ifndef TESTS_ECC_BITWISECODES_H
#define TESTS_ECC_BITWISECODES_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "Crc.h"

namespace ref {

// ---- CRC ---------------------------------------------------------------
// The register in normal form, one message bit at a time: the bit leaving
// the top, XORed with the next message bit, decides whether the polynomial
// is subtracted. Bytes enter bit 0 first when refin is set.
inline uint32_t Crc(const CrcParams& s, const uint8_t* data, size_t len)
{
    const uint32_t mask = s.width == 32 ? 0xFFFFFFFFu : (1u << s.width) - 1u;
    uint32_t reg = s.init & mask;
    for (size_t i = 0; i < len; i++) {
        for (int k = 0; k < 8; k++) {
            const uint32_t bit = s.refin ? (data[i] >> k) & 1u : (data[i] >> (7 - k)) & 1u;
            const uint32_t top = (reg >> (s.width - 1)) & 1u;
            reg = (reg << 1) & mask;
            if (top ^ bit)
                reg ^= s.poly & mask;
        }
    }
    if (s.refout) {
        uint32_t r = 0;
        for (uint32_t b = 0; b < s.width; b++)
            if (reg & (1u << b))
                r |= 1u << (s.width - 1 - b);
        reg = r;
    }
    return (reg ^ s.xorout) & mask;
}

// ---- GF(2^m) -------------------------------------------------------------
// Elements as bit vectors, bit i = coefficient of x^i; poly has the x^m term.
struct Field {
    uint32_t m;
    uint32_t poly;

    uint32_t Order() const { return (1u << m) - 1u; }
    uint32_t Mul(uint32_t a, uint32_t b) const
    {
        uint32_t r = 0;
        for (uint32_t i = 0; i < m; i++) {
            if ((b >> i) & 1u)
                r ^= a;
            a <<= 1;
            if ((a >> m) & 1u)
                a ^= poly;
        }
        return r;
    }
    uint32_t Pow(uint32_t e) const
    {
        uint32_t r = 1;
        for (uint32_t i = 0; i < e % Order(); i++)
            r = Mul(r, 2);
        return r;
    }
};

// ---- BCH -----------------------------------------------------------------
// Polynomials over GF(2) as one byte per coefficient, index = power.
typedef std::vector<uint8_t> Bits;

// The generator with roots alpha^1 .. alpha^(2t) and all their conjugates:
// the product of (x + alpha^e) over that set of exponents, worked out over
// GF(2^m); its coefficients come out 0 or 1.
inline Bits BchGenerator(uint32_t m, uint32_t t, uint32_t poly)
{
    const Field f{m, poly};
    std::vector<bool> root(f.Order(), false);
    for (uint32_t i = 1; i <= 2 * t; i++) {
        uint32_t e = i % f.Order();
        for (uint32_t k = 0; k < m; k++, e = (2 * e) % f.Order())
            root[e] = true;
    }
    std::vector<uint32_t> g(1, 1);
    for (uint32_t e = 0; e < f.Order(); e++) {
        if (!root[e])
            continue;
        const uint32_t beta = f.Pow(e);
        std::vector<uint32_t> n(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); k++) {
            n[k + 1] ^= g[k];
            n[k] ^= f.Mul(g[k], beta);
        }
        g.swap(n);
    }
    Bits out(g.size());
    for (size_t k = 0; k < g.size(); k++)
        out[k] = static_cast<uint8_t>(g[k]);  // 0 or 1; a test checks it
    return out;
}

// Message bits, the first the highest power.
inline Bits MsbFirstBits(const uint8_t* data, size_t len)
{
    Bits b;
    for (size_t i = 0; i < len; i++)
        for (int k = 7; k >= 0; k--)
            b.push_back(static_cast<uint8_t>((data[i] >> k) & 1u));
    return b;
}

// (message(x) * x^n) mod g(x) by long division, message[0] the highest
// power; the remainder's coefficients, index = power (n of them).
inline Bits BchRemainder(const Bits& gen, const Bits& message)
{
    const size_t n = gen.size() - 1;
    // The dividend: message bits, then n zeros; index 0 the highest power.
    Bits d(message);
    d.resize(message.size() + n, 0);
    for (size_t i = 0; i < message.size(); i++)
        if (d[i])
            for (size_t k = 0; k <= n; k++)
                d[i + k] ^= gen[n - k];
    Bits rem(n);
    for (size_t k = 0; k < n; k++)
        rem[k] = d[d.size() - 1 - k];
    return rem;
}

// The remainder stored highest power first, most significant bit first,
// trailing bits 0: ceil(n / 8) bytes.
inline std::vector<uint8_t> HighFirstBytes(const Bits& rem)
{
    const size_t n = rem.size();
    std::vector<uint8_t> out((n + 7) / 8, 0);
    for (size_t j = 0; j < n; j++)
        if (rem[n - 1 - j])
            out[j / 8] = static_cast<uint8_t>(out[j / 8] | (0x80u >> (j % 8)));
    return out;
}

// The plain-layout parity of a byte string.
inline std::vector<uint8_t> BchParity(const Bits& gen, const uint8_t* data, size_t len)
{
    return HighFirstBytes(BchRemainder(gen, MsbFirstBits(data, len)));
}

// The loader table's reading, written out as its layout says: a copy with
// the bytes swapped in pairs over 0..511 and the bytes after them reversed
// (512..514), each byte fed bit 0 first; parity byte k bit j = the
// coefficient of x^(8k + j).
inline std::vector<uint8_t> LoaderTableParity(const Bits& gen, const uint8_t* in, size_t len)
{
    std::vector<uint8_t> c(in, in + len);
    for (size_t i = 0; i + 1 < 512 && i + 1 < len; i += 2)
        std::swap(c[i], c[i + 1]);
    if (len > 512)
        std::reverse(c.begin() + 512, c.end());
    Bits msg;
    for (uint8_t b : c)
        for (int k = 0; k < 8; k++)
            msg.push_back(static_cast<uint8_t>((b >> k) & 1u));
    const Bits rem = BchRemainder(gen, msg);
    std::vector<uint8_t> out((rem.size() + 7) / 8, 0);
    for (size_t i = 0; i < rem.size(); i++)
        if (rem[i])
            out[i / 8] = static_cast<uint8_t>(out[i / 8] | (1u << (i % 8)));
    return out;
}

// ---- Reed-Solomon --------------------------------------------------------
// g(x) = product of (x + alpha^(b + i)), i = 0 .. r - 1; index = power.
inline std::vector<uint32_t> RsGenerator(const Field& f, uint32_t first_root, uint32_t roots)
{
    std::vector<uint32_t> g(1, 1);
    for (uint32_t i = 0; i < roots; i++) {
        const uint32_t a = f.Pow(first_root + i);
        std::vector<uint32_t> n(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); k++) {
            n[k + 1] ^= g[k];
            n[k] ^= f.Mul(g[k], a);
        }
        g.swap(n);
    }
    return g;
}

// (m(x) * x^r) mod g(x) by long division over the field, symbols[0] the
// highest power; the r remainder coefficients, index = power.
inline std::vector<uint32_t> RsRemainder(const Field& f, const std::vector<uint32_t>& gen,
                                         const std::vector<uint32_t>& symbols)
{
    const size_t r = gen.size() - 1;
    std::vector<uint32_t> d(symbols);
    d.resize(symbols.size() + r, 0);
    for (size_t i = 0; i < symbols.size(); i++) {
        const uint32_t q = d[i];  // g is monic
        if (q)
            for (size_t k = 0; k <= r; k++)
                d[i + k] ^= f.Mul(q, gen[r - k]);
    }
    std::vector<uint32_t> rem(r);
    for (size_t k = 0; k < r; k++)
        rem[k] = d[d.size() - 1 - k];
    return rem;
}

}  // namespace ref

#endif
