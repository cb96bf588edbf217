#include "Parity.h"

namespace {

struct ParityTable {
    uint8_t v[256];
    constexpr ParityTable() : v()
    {
        for (unsigned i = 0; i < 256; i++) {
            unsigned p = 0;
            for (unsigned b = 0; b < 8; b++)
                p ^= (i >> b) & 1u;
            v[i] = static_cast<uint8_t>(p);
        }
    }
};

constexpr ParityTable kParityTable;

// The bits of a byte that make up each lane: all of them with one lane,
// the even and the odd bit numbers with two.
const uint8_t kLaneMask[2][2] = {{0xFF, 0xFF}, {0x55, 0xAA}};

// The bits of a byte whose (lane) address bit i is 1, for the address bits
// inside the byte: bit numbers with bit i set (one lane); lane bits whose
// lane position b >> 1 has bit i set (two lanes).
const uint8_t kColumnMask[2][2][3] = {
    {{0xAA, 0xCC, 0xF0}, {0xAA, 0xCC, 0xF0}},
    {{0x44, 0x50, 0x00}, {0x88, 0xA0, 0x00}},
};

}  // namespace

const uint8_t* const kByteParity = kParityTable.v;

unsigned ParitySums::Total(unsigned lane) const
{
    const unsigned two = lanes == 2 ? 1 : 0;
    return kParityTable.v[column & kLaneMask[two][lane & 1]];
}

unsigned ParitySums::Odd(unsigned i, unsigned lane) const
{
    const unsigned two = lanes == 2 ? 1 : 0;
    const unsigned in_byte = two ? 2 : 3;
    if (i < in_byte)
        return kParityTable.v[column & kColumnMask[two][lane & 1][i]];
    i -= in_byte;
    return i < 32 ? (line[two ? (lane & 1) : 0] >> i) & 1u : 0;
}

ParitySums SumParities(const uint8_t* data, size_t len, uint32_t byte_xor, unsigned lanes)
{
    ParitySums s{0, static_cast<uint8_t>(lanes == 2 ? 2 : 1), {0, 0}};
    uint8_t column = 0;
    uint32_t line0 = 0;
    uint32_t line1 = 0;
    if (s.lanes == 1) {
        for (size_t i = 0; i < len; i++) {
            const uint8_t v = data[i];
            column ^= v;
            // All ones when the byte's parity is odd, else zero.
            line0 ^= (static_cast<uint32_t>(i) ^ byte_xor) & (0u - kParityTable.v[v]);
        }
    } else {
        for (size_t i = 0; i < len; i++) {
            const uint8_t v = data[i];
            const uint32_t idx = static_cast<uint32_t>(i) ^ byte_xor;
            column ^= v;
            line0 ^= idx & (0u - kParityTable.v[v & 0x55]);
            line1 ^= idx & (0u - kParityTable.v[v & 0xAA]);
        }
    }
    s.column = column;
    s.line[0] = line0;
    s.line[1] = line1;
    return s;
}

uint64_t PackParities(const ParitySums& sums, const ParityLayout& layout)
{
    uint64_t code = 0;
    const unsigned count = layout.bit_count <= 64 ? layout.bit_count : 64;
    for (unsigned j = 0; j < count; j++) {
        const ParityBit& b = layout.bits[j];
        unsigned v = 0;
        switch (b.source) {
        case PARITY_ONE: v = 1; break;
        case PARITY_EVEN: v = sums.Even(b.address_bit, b.lane); break;
        case PARITY_ODD: v = sums.Odd(b.address_bit, b.lane); break;
        case PARITY_NOT_EVEN: v = sums.Even(b.address_bit, b.lane) ^ 1u; break;
        case PARITY_NOT_ODD: v = sums.Odd(b.address_bit, b.lane) ^ 1u; break;
        default: v = 0; break;
        }
        code |= static_cast<uint64_t>(v) << j;
    }
    return code;
}

uint64_t ParityCode(const ParityLayout& layout, const uint8_t* data, size_t len)
{
    return PackParities(SumParities(data, len, layout.byte_xor, layout.lanes), layout);
}

void PutCodeLe(uint64_t code, unsigned bytes, uint8_t* out)
{
    for (unsigned i = 0; i < bytes; i++)
        out[i] = static_cast<uint8_t>(code >> (8 * i));
}
