// The line-and-column parity core behind every Hamming code the layouts
// store. One pass over the data with one 256-entry parity table gives the
// sums from which any such code is packed; a code is then a list of which
// parity goes to which bit.
//
// Addresses: every data bit has the address a = 8 * B' + b, with b its bit
// number in the byte (0 = least significant) and B' = B XOR byte_xor the
// byte's index as the code counts it. byte_xor 0 takes the bytes in order
// (and so also 16- or 32-bit words built low byte first); 1 counts the two
// bytes of every 16-bit word the other way round (words held high byte
// first); 3 reverses the four bytes of every 32-bit word.
//
// Parities: Odd(i) is the XOR of the data bits whose address bit i is 1,
// Even(i) that of the bits whose address bit i is 0. For i = 0..2 these are
// the column parities (over the bit numbers), above them the line parities
// (over the byte index). Address bits above the data's length have Odd 0
// and Even the parity of all the data.
//
// Lanes: with two lanes the data bits are split by address bit 0 into lane
// 0 (even bit numbers) and lane 1 (odd bit numbers); each lane is a code of
// its own over the lane address a >> 1 (so lane address bits 0 and 1 are
// the column parities, bits 2 and up the byte index).
#ifndef ECC_PARITY_H
#define ECC_PARITY_H

#include <stddef.h>
#include <stdint.h>

// The parity of each byte value, 1 for an odd number of set bits.
extern const uint8_t* const kByteParity;

// What one pass over the data leaves: enough to give every parity.
struct ParitySums {
    uint8_t column;    // XOR of all data bytes
    uint8_t lanes;     // 1 or 2
    uint32_t line[2];  // per lane: XOR of the counted indices B' of the bytes
                       // whose bits in the lane have odd parity

    // The parity of all data bits of the lane.
    unsigned Total(unsigned lane = 0) const;
    // The parity of the lane's bits whose (lane) address bit i is 1 (0 for an
    // address bit above all the counted indices).
    unsigned Odd(unsigned i, unsigned lane = 0) const;
    // The same over the bits whose address bit i is 0.
    unsigned Even(unsigned i, unsigned lane = 0) const { return Odd(i, lane) ^ Total(lane); }
};

// The sums of len bytes; lanes is 1 or 2 (anything else counts as 1).
// Pure; data may be NULL when len is 0.
ParitySums SumParities(const uint8_t* data, size_t len, uint32_t byte_xor = 0, unsigned lanes = 1);

// Where one bit of a packed code comes from.
enum ParitySource : uint8_t {
    PARITY_ZERO,      // constant 0
    PARITY_ONE,       // constant 1
    PARITY_EVEN,      // Even(address_bit, lane)
    PARITY_ODD,       // Odd(address_bit, lane)
    PARITY_NOT_EVEN,  // complement of Even
    PARITY_NOT_ODD,   // complement of Odd
};

struct ParityBit {
    uint8_t source;       // ParitySource
    uint8_t address_bit;  // 0..31
    uint8_t lane;         // 0 or 1
};

// A packed code: bit j of the code value (bit j % 8 of byte j / 8 when it is
// stored low byte first) is bits[j], for j below bit_count.
struct ParityLayout {
    uint8_t byte_xor;
    uint8_t lanes;
    uint8_t bit_count;  // at most 64
    ParityBit bits[64];

    // The layout with bit j taken from (source, address bit, lane).
    constexpr ParityLayout With(unsigned j, uint8_t source, unsigned address_bit = 0, unsigned lane = 0) const
    {
        ParityLayout l = *this;
        l.bits[j] = ParityBit{source, static_cast<uint8_t>(address_bit), static_cast<uint8_t>(lane)};
        return l;
    }
    // The layout with bits j .. j + count - 1 taken from address bits
    // address_bit .. address_bit + count - 1 with the same source and lane.
    constexpr ParityLayout WithRun(unsigned j, uint8_t source, unsigned address_bit, unsigned count,
                                   unsigned lane = 0) const
    {
        ParityLayout l = *this;
        for (unsigned k = 0; k < count; k++)
            l.bits[j + k] =
                ParityBit{source, static_cast<uint8_t>(address_bit + k), static_cast<uint8_t>(lane)};
        return l;
    }
};

// A layout of `count` constant-zero bits.
constexpr ParityLayout ZeroLayout(unsigned count, unsigned byte_xor = 0, unsigned lanes = 1)
{
    ParityLayout l{static_cast<uint8_t>(byte_xor), static_cast<uint8_t>(lanes), static_cast<uint8_t>(count), {}};
    for (unsigned j = 0; j < 64; j++)
        l.bits[j] = ParityBit{PARITY_ZERO, 0, 0};
    return l;
}

// The pairs (Even(i), Odd(i)) of address bits i = 0 .. n - 1 as one
// sequence T of 2n bits, T[2i] = Even(i), T[2i + 1] = Odd(i); code bit j is
// T[(j + rotate) mod 2n], complemented when invert is set. The codes that
// put the pairs in address order differ only in where the sequence starts.
constexpr ParityLayout PairsLayout(unsigned n, unsigned rotate, bool invert, unsigned byte_xor = 0)
{
    ParityLayout l = ZeroLayout(2 * n, byte_xor);
    for (unsigned j = 0; j < 2 * n; j++) {
        const unsigned t = (j + rotate) % (2 * n);
        const bool odd = t & 1;
        const uint8_t src = invert ? (odd ? PARITY_NOT_ODD : PARITY_NOT_EVEN) : (odd ? PARITY_ODD : PARITY_EVEN);
        l.bits[j] = ParityBit{src, static_cast<uint8_t>(t / 2), 0};
    }
    return l;
}

// Odd(0 .. n - 1) in bits odd_shift .. odd_shift + n - 1 and Even(0 .. n - 1)
// in bits even_shift .. even_shift + n - 1 of a code of `count` bits (all
// complemented when invert is set), the rest 0: the codes that keep the
// odd and the even parities as two masks.
constexpr ParityLayout MasksLayout(unsigned n, unsigned odd_shift, unsigned even_shift, unsigned count, bool invert,
                                   unsigned byte_xor = 0)
{
    return ZeroLayout(count, byte_xor)
        .WithRun(odd_shift, invert ? PARITY_NOT_ODD : PARITY_ODD, 0, n)
        .WithRun(even_shift, invert ? PARITY_NOT_EVEN : PARITY_EVEN, 0, n);
}

// The packed code of the sums; bits above bit_count are 0.
uint64_t PackParities(const ParitySums& sums, const ParityLayout& layout);
// SumParities with the layout's byte_xor and lanes, then PackParities.
uint64_t ParityCode(const ParityLayout& layout, const uint8_t* data, size_t len);
// The low `bytes` bytes of a code value, low byte first.
void PutCodeLe(uint64_t code, unsigned bytes, uint8_t* out);

#endif
