// The Reed-Solomon encoder, its codes and packings.
#include "ReedSolomon.h"

RsEncoder::RsEncoder(const RsCode& code) : m_code(code), m_reg()
{
}

// One step of the long division: the symbol plus the register's top term
// is the next quotient coefficient q; the register becomes (reg - q g) x.
void RsEncoder::Push(uint16_t symbol)
{
    const uint32_t r = m_code.m_params.roots;
    const uint16_t q = static_cast<uint16_t>(symbol ^ m_reg[r - 1]);
    if (q == 0) {
        for (uint32_t k = r - 1; k > 0; k--)
            m_reg[k] = m_reg[k - 1];
        m_reg[0] = 0;
        return;
    }
    const uint16_t* exp = m_code.m_exp;
    const uint16_t* log = m_code.m_log;
    const uint32_t lq = log[q];
    for (uint32_t k = r - 1; k > 0; k--) {
        const uint16_t g = m_code.m_gen[k];
        m_reg[k] = static_cast<uint16_t>(m_reg[k - 1] ^ (g ? exp[lq + log[g]] : 0));
    }
    const uint16_t g0 = m_code.m_gen[0];
    m_reg[0] = g0 ? exp[lq + log[g0]] : 0;
}

namespace {

constexpr GfTables<9> kGf512(0x211u);
constexpr GfTables<10> kGf1024(0x409u);

// Bits taken from a byte stream bit 0 first.
class LsbFirstReader {
public:
    LsbFirstReader(const uint8_t* data, size_t bytes, uint8_t flip) : m_data(data), m_bits(8 * bytes), m_flip(flip) {}
    // The next `width` bits, the first in bit 0; bits past the end are 0.
    uint16_t Take(uint32_t width)
    {
        uint32_t v = 0;
        for (uint32_t b = 0; b < width; b++, m_pos++)
            if (m_pos < m_bits && (((m_data[m_pos / 8] ^ m_flip) >> (m_pos % 8)) & 1u))
                v |= 1u << b;
        return static_cast<uint16_t>(v);
    }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
    uint8_t m_flip;
};

// Bits put into a byte stream bit 0 first; out must be zeroed.
class LsbFirstWriter {
public:
    explicit LsbFirstWriter(uint8_t* out) : m_out(out) {}
    void Put(uint32_t value, uint32_t width)
    {
        for (uint32_t b = 0; b < width; b++, m_pos++)
            if ((value >> b) & 1u)
                m_out[m_pos / 8] = static_cast<uint8_t>(m_out[m_pos / 8] | (1u << (m_pos % 8)));
    }

private:
    uint8_t* m_out;
    size_t m_pos = 0;
};

enum {
    IMX_SECTOR_BYTES = 519,
    IMX_SYMBOLS = (8 * IMX_SECTOR_BYTES + 8) / 9,  // 462, the last one 3 bits
    IMX_ECC_BYTES = 9,
    MIXED_DATA_BYTES = 512,
    MIXED_PARITY_BYTES = 10
};

}  // namespace

constexpr RsCode kRsImxNfc({9, 0x211u, 1, 8}, kGf512);
constexpr RsCode kRsMixedStyle({10, 0x409u, 1, 8}, kGf1024);

void RsImxNfcEcc(const uint8_t* sector, uint8_t* ecc)
{
    RsEncoder enc(kRsImxNfc);
    LsbFirstReader in(sector, IMX_SECTOR_BYTES, 0xFF);
    for (uint32_t k = 0; k < IMX_SYMBOLS; k++)
        enc.Push(in.Take(9));
    for (uint32_t j = 0; j < IMX_ECC_BYTES; j++)
        ecc[j] = 0;
    LsbFirstWriter out(ecc);
    for (uint32_t k = kRsImxNfc.Roots(); k > 0; k--)
        out.Put(enc.Parity(k - 1), 9);
    for (uint32_t j = 0; j < IMX_ECC_BYTES; j++)
        ecc[j] = static_cast<uint8_t>(~ecc[j]);
}

void ComputeNFC_ECC_IMX35(const uint8_t* page, uint8_t* ecc, uint32_t offset) { RsImxNfcEcc(page + offset, ecc); }

void RsMixedStyleParity(const uint8_t* data, uint8_t* parity)
{
    RsEncoder enc(kRsMixedStyle);
    for (uint32_t i = 0; i < MIXED_DATA_BYTES; i++)
        enc.Push(data[i]);
    for (uint32_t j = 0; j < MIXED_PARITY_BYTES; j++)
        parity[j] = 0;
    LsbFirstWriter out(parity);
    for (uint32_t k = 0; k < kRsMixedStyle.Roots(); k++)
        out.Put(enc.Parity(k), 10);
}
