// Binary BCH codes: one systematic, table-driven encoder for every BCH
// parity a layout stores, described by (m, t, field polynomial).
//
// The code (BchParams):
//   m           the field GF(2^m), 3 <= m <= 16
//   t           bits corrected per codeword
//   field_poly  the primitive polynomial of the field with its x^m term,
//               bit i = coefficient of x^i (0x201B = x^13 + x^4 + x^3 + x + 1);
//               alpha = x is the primitive element
// The generator g(x) is the least common multiple of the minimal polynomials
// of alpha, alpha^3, ..., alpha^(2t - 1): the product of the distinct ones.
// Its degree n is the number of parity bits (m * t for every code below);
// 8 <= n <= 256.
//
// Encoding: the message is the bit string of the data bytes, the first bit
// the highest power; the parity is (message(x) * x^n) mod g(x), n bits. No
// inversion: an all-zero message has all-zero parity.
//
// How the bytes of a layout become that bit string and how the parity is
// stored differ from layout to layout; BchLayout says it:
//   bit_order       BCH_MSB_FIRST: each data byte enters bit 7 first;
//                   BCH_LSB_FIRST: bit 0 first
//   swapped_pairs   the first swapped_pairs bytes (rounded down to even, at
//                   most the data length) are read in swapped pairs: 1, 0,
//                   3, 2, ...
//   reversed_tail   true: the bytes after those are read last to first
//   parity_order    BCH_PARITY_HIGH_FIRST: ceil(n / 8) bytes, the
//                   coefficient of x^(n-1) in bit 7 of byte 0, then down;
//                   bits after the last coefficient are 0.
//                   BCH_PARITY_LOW_FIRST: ceil(n / 8) bytes, bit j of byte k
//                   is the coefficient of x^(8k + j).
//
// Codes and configurations are built at compile time and live in read-only
// memory (a code's table is 8 KiB); they are never copied, so a scheme
// object holds no table and builds none.
#ifndef ECC_BCH_H
#define ECC_BCH_H

#include <stddef.h>
#include <stdint.h>

enum {
    BCH_MAX_PARITY_BITS = 256,
    BCH_MAX_PARITY_BYTES = BCH_MAX_PARITY_BITS / 8,
    BCH_WORDS = BCH_MAX_PARITY_BITS / 64
};

enum BchBitOrder : uint8_t { BCH_MSB_FIRST, BCH_LSB_FIRST };
enum BchParityOrder : uint8_t { BCH_PARITY_HIGH_FIRST, BCH_PARITY_LOW_FIRST };

struct BchParams {
    uint8_t m;
    uint8_t t;
    uint32_t field_poly;
};

struct BchLayout {
    BchBitOrder bit_order;
    uint16_t swapped_pairs;
    bool reversed_tail;
    BchParityOrder parity_order;
};

// The plain layout: bytes in order, most significant bit first, parity
// highest power first.
constexpr BchLayout kBchPlainLayout = {BCH_MSB_FIRST, 0, false, BCH_PARITY_HIGH_FIRST};

class BchCode {
public:
    constexpr explicit BchCode(const BchParams& params) : m_params(params), m_bits(0), m_table()
    {
        if (params.m < 3 || params.m > 16 || params.t == 0 || (params.field_poly >> params.m) != 1u)
            throw "BCH: field out of range";
        // g(x) as bits, coefficient of x^i at gen[i].
        uint8_t gen[BCH_MAX_PARITY_BITS + 1] = {};
        gen[0] = 1;
        uint32_t deg = 0;
        const uint32_t order = (1u << params.m) - 1u;
        for (uint32_t i = 1; i < 2u * params.t; i += 2) {
            if (SharesCoset(i, order))
                continue;
            // Minimal polynomial of alpha^i: the product of (x + beta) over
            // its conjugates beta = alpha^(i 2^k).
            uint32_t mp[17] = {};
            mp[0] = 1;
            uint32_t mdeg = 0;
            uint32_t e = i % order;
            do {
                const uint32_t beta = AlphaPower(e);
                for (uint32_t k = mdeg + 1; k > 0; k--)
                    mp[k] = mp[k - 1] ^ GfMul(mp[k], beta);
                mp[0] = GfMul(mp[0], beta);
                mdeg++;
                e = (2u * e) % order;
            } while (e != i % order);
            if (deg + mdeg > BCH_MAX_PARITY_BITS)
                throw "BCH: too many parity bits";
            uint8_t prod[BCH_MAX_PARITY_BITS + 1] = {};
            for (uint32_t a = 0; a <= deg; a++)
                for (uint32_t b = 0; b <= mdeg; b++) {
                    if (mp[b] > 1u)
                        throw "BCH: minimal polynomial not binary";
                    prod[a + b] ^= static_cast<uint8_t>(gen[a] & mp[b]);
                }
            deg += mdeg;
            for (uint32_t k = 0; k <= deg; k++)
                gen[k] = prod[k];
        }
        if (deg < 8)
            throw "BCH: fewer than 8 parity bits";
        m_bits = static_cast<uint16_t>(deg);
        // g(x) without x^n, left-aligned: coefficient of x^(n-1) in the top
        // bit of word 0.
        uint64_t low[BCH_WORDS] = {};
        for (uint32_t k = 0; k < deg; k++)
            if (gen[k])
                SetBit(low, deg - 1 - k);
        // Row v: (v(x) * x^n) mod g(x), left-aligned like the register.
        for (uint32_t v = 0; v < 256; v++) {
            uint64_t r[BCH_WORDS] = {};
            for (int b = 7; b >= 0; b--) {
                const bool f = (((v >> b) & 1u) != 0) != ((r[0] >> 63) != 0);
                for (uint32_t w = 0; w < BCH_WORDS; w++)
                    r[w] = (r[w] << 1) | (w + 1 < BCH_WORDS ? r[w + 1] >> 63 : 0);
                if (f)
                    for (uint32_t w = 0; w < BCH_WORDS; w++)
                        r[w] ^= low[w];
            }
            for (uint32_t w = 0; w < BCH_WORDS; w++)
                m_table[v][w] = r[w];
        }
    }
    BchCode(const BchCode&) = delete;
    BchCode& operator=(const BchCode&) = delete;

    const BchParams& Params() const { return m_params; }
    // n, the degree of g(x).
    uint32_t ParityBits() const { return m_bits; }
    // ceil(n / 8): the bytes Encode writes.
    uint32_t ParityBytes() const { return (m_bits + 7u) / 8u; }
    // The coefficient of x^i in g(x), i = 0..n (false past n).
    bool GeneratorCoefficient(uint32_t i) const;

    // The parity of len data bytes read as `layout` says, ParityBytes() bytes
    // into parity. data may be NULL when len is 0.
    void Encode(const uint8_t* data, size_t len, uint8_t* parity, const BchLayout& layout = kBchPlainLayout) const;

private:
    constexpr uint32_t GfMul(uint32_t a, uint32_t b) const
    {
        uint32_t r = 0;
        while (b) {
            if (b & 1u)
                r ^= a;
            b >>= 1;
            a <<= 1;
            if ((a >> m_params.m) & 1u)
                a ^= m_params.field_poly;
        }
        return r;
    }
    constexpr uint32_t AlphaPower(uint32_t e) const
    {
        uint32_t r = 1, base = 2;
        while (e) {
            if (e & 1u)
                r = GfMul(r, base);
            base = GfMul(base, base);
            e >>= 1;
        }
        return r;
    }
    // True when alpha^i is a conjugate of alpha^j for an odd j < i, whose
    // minimal polynomial is already in g(x).
    static constexpr bool SharesCoset(uint32_t i, uint32_t order)
    {
        uint32_t e = (2u * i) % order;
        while (e != i % order) {
            if ((e & 1u) && e < i)
                return true;
            e = (2u * e) % order;
        }
        return false;
    }
    static constexpr void SetBit(uint64_t* v, uint32_t pos) { v[pos / 64] |= uint64_t(1) << (63 - pos % 64); }

    template <unsigned W, class Next>
    void Divide(uint64_t* reg, size_t len, Next next) const;

    BchParams m_params;
    uint16_t m_bits;
    uint64_t m_table[256][BCH_WORDS];
};

// A code with the layout and the data length of one use of it.
struct BchConfig {
    const BchCode* code;
    BchLayout layout;
    uint16_t data_bytes;
};

// Parity of config.data_bytes bytes, config.code->ParityBytes() bytes out.
void BchEncode(const BchConfig& config, const uint8_t* data, uint8_t* parity);

// The codes.
// GF(2^13), 0x201B, t = 8: 104 parity bits; g(x) without x^104, most
// significant first: 15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23.
extern const BchCode kBchM13T8;
// GF(2^13), 0x2E91, t = 4: 52 parity bits; g(x) = 0x1381A10BDA2D8F.
extern const BchCode kBchM13T4;
// GF(2^14), 0x5803, t = 4: 56 parity bits; g(x) = 0x1B98B3A06375B75.
extern const BchCode kBchM14T4;
// GF(2^15), x^15 + x + 1 (0x8003), t = 16: 240 parity bits.
extern const BchCode kBchM15T16;

// The configurations.
// BTSS records: kBchM13T8, plain, one 512-byte sector, 13 parity bytes.
// An all-0xFF sector gives 10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A.
extern const BchConfig kBchBtss;
// The loader table's sector code: kBchM13T8 over 515 bytes (the sector and
// the first 3 bytes of its spare chunk) read in swapped pairs over bytes
// 0..511 and bytes 514, 513, 512 after them, each byte bit 0 first; the 13
// parity bytes lowest power first. 515 x 0xFF gives c5 27 b4 b1 ff f9 d5 aa
// 7b f6 f9 83 43.
extern const BchConfig kBchLoaderTable;
// The multi-style bad-block table: kBchM13T4, plain, 512 bytes, 7 parity
// bytes (the low 4 bits of the last one 0). An all-0xFF sector gives E6 AB
// A8 AE 6F 98 90.
extern const BchConfig kBchMbbsTable;
// The BRCM code of the UBI and RBA pages: kBchM14T4, plain, 521 bytes (a
// 512-byte sector and the nine spare bytes before its parity), 7 parity
// bytes. 512 x 0x00 then 9 x 0xFF gives EE 94 23 4B A3 78 19; 521 x 0xFF
// gives 5A 5C A9 0D 3F 49 C0.
extern const BchConfig kBchBrcm;
// The boot ROM's table code: kBchM15T16, plain, 2080 bytes (a 2048-byte main
// area and spare bytes 0..31), 30 parity bytes. The boot ROM's own bit and
// byte order is not known here; this is the plain layout, and the schemes
// place the 30 bytes as their layouts say.
extern const BchConfig kBchBootRom;

// The functions the layouts name, thin wrappers of the configurations.

// kBchBtss: 13 parity bytes of one 512-byte sector.
void Compute512_ECC_TYPE_18(const uint8_t* sector, uint8_t* parity);
// kBchLoaderTable over `length` bytes (515 in the layout): 13 bytes to out.
void Ecc_13B_BCH(const uint8_t* input, uint8_t* out, uint32_t length);
// kBchM13T4, plain, over data_len bytes: the 7 parity bytes, then 0x00 up to
// parity_len bytes (the layout stores 8); parity_len below 7 keeps the first
// parity_len bytes.
void BCH_4bits_m13(const uint8_t* data, uint8_t* parity, uint32_t data_len, uint32_t parity_len);
// kBchBrcm: 7 parity bytes of a 521-byte message.
void nand_calculate_ecc_BRCM_bch(const uint8_t* message, uint8_t* parity);
// kBchBootRom: 30 parity bytes of 2080 bytes.
void CalBootRomEcc(const uint8_t* data, uint8_t* parity);

#endif
