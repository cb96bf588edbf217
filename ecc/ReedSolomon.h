// Reed-Solomon codes over GF(2^m): one systematic encoder for every RS
// parity a layout stores, described by (m, field polynomial, first root,
// number of roots), and the packings that turn a layout's bytes into
// symbols and the parity symbols back into bytes.
//
// The code (RsParams):
//   m           symbol bits, 2 <= m <= 16; the field GF(2^m)
//   field_poly  its primitive polynomial with the x^m term, bit i =
//               coefficient of x^i (0x211 = x^9 + x^4 + 1); alpha = x
//   first_root  b: the generator's first root is alpha^b
//   roots       r, 1 <= r <= RS_MAX_ROOTS: g(x) = (x + alpha^b)(x +
//               alpha^(b+1)) ... (x + alpha^(b+r-1)), monic, degree r
// Encoding: the message symbols are the coefficients of m(x), the first one
// pushed the highest power; the parity is (m(x) * x^r) mod g(x), r symbols,
// Parity(k) the coefficient of x^k.
//
// A field's log and antilog tables (GfTables<M>) and the codes are built at
// compile time and live in read-only memory; the division register
// (RsEncoder) is a few dozen bytes on the caller's stack, so a scheme object
// holds no table.
#ifndef ECC_REEDSOLOMON_H
#define ECC_REEDSOLOMON_H

#include <stddef.h>
#include <stdint.h>

enum { RS_MAX_ROOTS = 32 };

struct RsParams {
    uint8_t m;
    uint32_t field_poly;
    uint16_t first_root;
    uint8_t roots;
};

// The tables of GF(2^M) for one primitive polynomial: exp[i] = alpha^i for
// i = 0 .. 2(2^M - 1) - 1 (twice round, so a sum of two logs needs no
// reduction), log[alpha^i] = i for i = 0 .. 2^M - 2; log[0] is unused.
template <unsigned M>
struct GfTables {
    static constexpr uint32_t kOrder = (1u << M) - 1u;
    uint32_t poly;
    uint16_t exp[2 * kOrder];
    uint16_t log[kOrder + 1];

    constexpr explicit GfTables(uint32_t field_poly) : poly(field_poly), exp(), log()
    {
        if ((field_poly >> M) != 1u)
            throw "GF: polynomial of another degree";
        uint32_t a = 1;
        for (uint32_t i = 0; i < kOrder; i++) {
            if (i > 0 && a == 1)
                throw "GF: polynomial not primitive";
            exp[i] = static_cast<uint16_t>(a);
            exp[i + kOrder] = static_cast<uint16_t>(a);
            log[a] = static_cast<uint16_t>(i);
            a <<= 1;
            if (a >> M)
                a ^= field_poly;
        }
    }
};

class RsCode {
public:
    template <unsigned M>
    constexpr RsCode(const RsParams& params, const GfTables<M>& field)
        : m_params(params), m_order(GfTables<M>::kOrder), m_exp(field.exp), m_log(field.log), m_gen()
    {
        if (params.m != M || params.field_poly != field.poly || params.roots == 0 || params.roots > RS_MAX_ROOTS)
            throw "RS: parameters out of range";
        // g = 1, then g *= (x + alpha^(b + i)) for i = 0 .. r - 1.
        m_gen[0] = 1;
        for (uint32_t i = 0; i < params.roots; i++) {
            const uint32_t root = m_exp[(params.first_root + i) % m_order];
            m_gen[i + 1] = m_gen[i];
            for (uint32_t k = i; k > 0; k--)
                m_gen[k] = static_cast<uint16_t>(m_gen[k - 1] ^ MulConst(m_gen[k], root));
            m_gen[0] = static_cast<uint16_t>(MulConst(m_gen[0], root));
        }
    }
    RsCode(const RsCode&) = delete;
    RsCode& operator=(const RsCode&) = delete;

    const RsParams& Params() const { return m_params; }
    uint32_t Roots() const { return m_params.roots; }
    // The coefficient of x^k in g(x), k = 0..r (g(r) = 1).
    uint16_t Generator(uint32_t k) const { return k <= m_params.roots ? m_gen[k] : 0; }
    // Field product.
    uint16_t Mul(uint16_t a, uint16_t b) const { return MulConst(a, b); }
    // alpha^i.
    uint16_t Alpha(uint32_t i) const { return m_exp[i % m_order]; }

private:
    friend class RsEncoder;
    constexpr uint16_t MulConst(uint32_t a, uint32_t b) const
    {
        return (a == 0 || b == 0) ? 0 : m_exp[m_log[a] + m_log[b]];
    }

    RsParams m_params;
    uint32_t m_order;
    const uint16_t* m_exp;
    const uint16_t* m_log;
    uint16_t m_gen[RS_MAX_ROOTS + 1];
};

// The division register of one codeword. Push the message symbols in order,
// highest power first (each below 2^m), then read Parity(k).
class RsEncoder {
public:
    explicit RsEncoder(const RsCode& code);
    void Push(uint16_t symbol);
    // The coefficient of x^k of the remainder, k = 0 .. r - 1.
    uint16_t Parity(uint32_t k) const { return m_reg[k]; }

private:
    const RsCode& m_code;
    uint16_t m_reg[RS_MAX_ROOTS];
};

// The codes.
// The i.MX NAND controller's: GF(2^9), 0x211, roots alpha^1 .. alpha^8.
// g(x) = x^8 + 0x1FE x^7 + 0x1AD x^6 + 0x13A x^5 + 0x09E x^4 + 0x003 x^3 +
// 0x17D x^2 + 0x0A2 x + 0x0C5.
extern const RsCode kRsImxNfc;
// The mixed-style partition table's: GF(2^10), 0x409, roots alpha^1 ..
// alpha^8.
extern const RsCode kRsMixedStyle;

// The packings.

// The i.MX controller's ECC of one sector: 519 bytes (512 data bytes and the
// first 7 bytes of the spare chunk) in, 9 ECC bytes out (they go to sector
// bytes 519..527). The bytes are complemented, then read as one bit stream,
// byte 0 first and each byte bit 0 first, cut into 462 symbols of 9 bits,
// each bit 0 first (the last holds the 3 top bits of byte 518); symbol 0 is
// the highest power. The ECC is the stream of the parity symbols from x^7
// down to x^0, each 9 bits bit 0 first, cut into 9 bytes bit 0 first, each
// byte complemented. An erased sector (519 x 0xFF) has the ECC 9 x 0xFF.
void RsImxNfcEcc(const uint8_t* sector, uint8_t* ecc);
// RsImxNfcEcc of the sector at page + offset (offset 0 or 528 in the table
// pages).
void ComputeNFC_ECC_IMX35(const uint8_t* page, uint8_t* ecc, uint32_t offset);

// The mixed-style partition table's parity of one 528-byte sector: the 512
// data bytes are the symbols, byte 0 the highest power; the 8 parity symbols
// of 10 bits are packed into 10 bytes (sector bytes 518..527) from bit 0 of
// byte 0 up: P0 (the coefficient of x^0) in stream bits 0..9, P1 in 10..19,
// ..., each symbol bit 0 first. All-zero data give zero parity.
void RsMixedStyleParity(const uint8_t* data, uint8_t* parity);

#endif
