// The table-driven BCH encoder, its codes and configurations.
//
// The register holds the running remainder left-aligned in BCH_WORDS 64-bit
// words, the coefficient of x^(n-1) in the top bit of word 0 and zeros below
// the last coefficient. One step takes a data byte: its eight bits and the
// register's top eight pick the table row, (v(x) * x^n) mod g(x), that the
// register shifted by eight is XORed with. Only the words that hold parity
// bits are touched.
#include "Bch.h"

#include <string.h>

namespace {

// Byte value with its bits in reverse order.
struct BitReverse {
    uint8_t v[256];
    constexpr BitReverse() : v()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t r = 0;
            for (uint32_t b = 0; b < 8; b++)
                if (i & (1u << b))
                    r |= 0x80u >> b;
            v[i] = static_cast<uint8_t>(r);
        }
    }
};
constexpr BitReverse kReverse;

}  // namespace

bool BchCode::GeneratorCoefficient(uint32_t i) const
{
    if (i == m_bits)
        return true;
    if (i > m_bits)
        return false;
    // Row 1 is x^n mod g(x): g(x) without its x^n term.
    const uint32_t pos = m_bits - 1u - i;
    return ((m_table[1][pos / 64] >> (63 - pos % 64)) & 1u) != 0;
}

template <unsigned W, class Next>
void BchCode::Divide(uint64_t* reg, size_t len, Next next) const
{
    uint64_t r[W];
    for (unsigned w = 0; w < W; w++)
        r[w] = reg[w];
    for (size_t i = 0; i < len; i++) {
        const uint64_t* row = m_table[static_cast<uint8_t>((r[0] >> 56) ^ next(i))];
        for (unsigned w = 0; w + 1 < W; w++)
            r[w] = ((r[w] << 8) | (r[w + 1] >> 56)) ^ row[w];
        r[W - 1] = (r[W - 1] << 8) ^ row[W - 1];
    }
    for (unsigned w = 0; w < W; w++)
        reg[w] = r[w];
}

void BchCode::Encode(const uint8_t* data, size_t len, uint8_t* parity, const BchLayout& layout) const
{
    uint64_t reg[BCH_WORDS] = {};
    const unsigned words = (m_bits + 63u) / 64u;
    size_t pairs = layout.swapped_pairs < len ? layout.swapped_pairs : len;
    pairs &= ~static_cast<size_t>(1);
    const bool lsb = layout.bit_order == BCH_LSB_FIRST;

    if (pairs == 0 && !layout.reversed_tail) {
        // The common case, kept tight: bytes in order.
        if (!lsb) {
            auto next = [data](size_t i) { return data[i]; };
            switch (words) {
            case 1: Divide<1>(reg, len, next); break;
            case 2: Divide<2>(reg, len, next); break;
            case 3: Divide<3>(reg, len, next); break;
            default: Divide<4>(reg, len, next); break;
            }
        } else {
            auto next = [data](size_t i) { return kReverse.v[data[i]]; };
            switch (words) {
            case 1: Divide<1>(reg, len, next); break;
            case 2: Divide<2>(reg, len, next); break;
            case 3: Divide<3>(reg, len, next); break;
            default: Divide<4>(reg, len, next); break;
            }
        }
    } else {
        const bool reversed = layout.reversed_tail;
        auto next = [data, len, pairs, reversed, lsb](size_t i) {
            size_t at = i < pairs ? (i ^ 1u) : (reversed ? len - 1 - (i - pairs) : i);
            return lsb ? kReverse.v[data[at]] : data[at];
        };
        Divide<BCH_WORDS>(reg, len, next);
    }

    const uint32_t bytes = ParityBytes();
    if (layout.parity_order == BCH_PARITY_HIGH_FIRST) {
        for (uint32_t k = 0; k < bytes; k++)
            parity[k] = static_cast<uint8_t>(reg[k / 8] >> (56 - 8 * (k % 8)));
    } else {
        memset(parity, 0, bytes);
        for (uint32_t i = 0; i < m_bits; i++) {
            const uint32_t pos = m_bits - 1u - i;  // where x^i sits
            if ((reg[pos / 64] >> (63 - pos % 64)) & 1u)
                parity[i / 8] = static_cast<uint8_t>(parity[i / 8] | (1u << (i % 8)));
        }
    }
}

void BchEncode(const BchConfig& config, const uint8_t* data, uint8_t* parity)
{
    config.code->Encode(data, config.data_bytes, parity, config.layout);
}

constexpr BchCode kBchM13T8({13, 8, 0x201Bu});
constexpr BchCode kBchM13T4({13, 4, 0x2E91u});
constexpr BchCode kBchM14T4({14, 4, 0x5803u});
constexpr BchCode kBchM15T16({15, 16, 0x8003u});

constexpr BchConfig kBchBtss = {&kBchM13T8, kBchPlainLayout, 512};
constexpr BchConfig kBchLoaderTable = {&kBchM13T8, {BCH_LSB_FIRST, 512, true, BCH_PARITY_LOW_FIRST}, 515};
constexpr BchConfig kBchMbbsTable = {&kBchM13T4, kBchPlainLayout, 512};
constexpr BchConfig kBchBrcm = {&kBchM14T4, kBchPlainLayout, 521};
constexpr BchConfig kBchBootRom = {&kBchM15T16, kBchPlainLayout, 2080};

void Compute512_ECC_TYPE_18(const uint8_t* sector, uint8_t* parity) { BchEncode(kBchBtss, sector, parity); }

void Ecc_13B_BCH(const uint8_t* input, uint8_t* out, uint32_t length)
{
    kBchM13T8.Encode(input, length, out, kBchLoaderTable.layout);
}

void BCH_4bits_m13(const uint8_t* data, uint8_t* parity, uint32_t data_len, uint32_t parity_len)
{
    uint8_t p[BCH_MAX_PARITY_BYTES];
    kBchM13T4.Encode(data, data_len, p, kBchMbbsTable.layout);
    const uint32_t n = kBchM13T4.ParityBytes();
    for (uint32_t k = 0; k < parity_len; k++)
        parity[k] = k < n ? p[k] : 0;
}

void nand_calculate_ecc_BRCM_bch(const uint8_t* message, uint8_t* parity) { BchEncode(kBchBrcm, message, parity); }

void CalBootRomEcc(const uint8_t* data, uint8_t* parity) { BchEncode(kBchBootRom, data, parity); }
