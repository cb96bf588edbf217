#include "EccGen.h"

#include <string.h>

uint8_t ecc_gen[3];
uint8_t imi_ecc_gen[16];

namespace {

// Parity of each 4-bit value; a byte's parity is that of its two nibbles.
const uint8_t kNibbleParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

inline uint32_t ByteParity(uint8_t v) { return kNibbleParity[v & 0x0F] ^ kNibbleParity[v >> 4]; }

// Column parities CP5..CP0 of a column byte c (the XOR of all data bytes):
// CP(2j+1) is the parity of the bits of c whose index has bit j set,
// CP(2j) of the others. Result bit n is CPn.
uint32_t ColumnParities(uint8_t c)
{
    static const uint8_t kOddBits[3] = {0xAA, 0xCC, 0xF0};
    uint32_t cp = 0;
    for (int j = 0; j < 3; j++) {
        cp |= ByteParity(static_cast<uint8_t>(c & kOddBits[j])) << (2 * j + 1);
        cp |= ByteParity(static_cast<uint8_t>(c & ~kOddBits[j])) << (2 * j);
    }
    return cp;
}

// The line parities of `count` bytes with `addr_bits` address bits, each
// byte counted at address A XOR addr_xor. Result bit i is LPi: LP(2k+1) is
// bit k of the XOR of the addresses of the bytes of odd parity (each such
// byte flips the odd parity of every address bit it has set), LP(2k) is the
// total parity minus that.
uint32_t LineParities(const uint8_t* data, uint32_t count, uint32_t addr_bits, uint32_t addr_xor, uint8_t* column)
{
    uint32_t odd_addr = 0;
    uint32_t total = 0;
    uint8_t col = 0;
    for (uint32_t a = 0; a < count; a++) {
        uint8_t v = data[a];
        col ^= v;
        if (ByteParity(v)) {
            odd_addr ^= a ^ addr_xor;
            total ^= 1;
        }
    }
    uint32_t lp = 0;
    for (uint32_t k = 0; k < addr_bits; k++) {
        uint32_t odd = (odd_addr >> k) & 1;
        lp |= odd << (2 * k + 1);
        lp |= (odd ^ total) << (2 * k);
    }
    *column = col;
    return lp;
}

// The three code bytes of a 512-byte sector.
void Code512(const uint8_t* data, uint32_t addr_xor, uint8_t* out)
{
    uint8_t col = 0;
    uint32_t lp = LineParities(data, ECC_SECTOR_BYTES, 9, addr_xor, &col);
    uint32_t cp = ColumnParities(col);
    out[0] = static_cast<uint8_t>(lp);
    out[1] = static_cast<uint8_t>(lp >> 8);
    out[2] = static_cast<uint8_t>((cp << 2) | ((lp >> 16) & 0x03));
}

// Column-parity table of the 256-byte code: bits 7..2 are CP5..CP0 of the
// byte value, bit 0 its parity.
struct ColumnParityTable {
    uint8_t v[256];
    constexpr ColumnParityTable() : v()
    {
        for (int b = 0; b < 256; b++) {
            int entry = 0;
            for (int bit = 0; bit < 8; bit++) {
                if ((b >> bit) & 1) {
                    int cps = 0;
                    for (int j = 0; j < 3; j++)
                        cps |= 1 << (((bit >> j) & 1) ? 2 * j + 1 : 2 * j);
                    entry ^= (cps << 2) | 1;
                }
            }
            v[b] = static_cast<uint8_t>(entry);
        }
    }
};

constexpr ColumnParityTable kColumnParity;

// The 3-byte code of a 256-byte stream, as a 24-bit value (byte 0 in bits
// 0..7).
uint32_t Code256(const uint8_t* data)
{
    uint32_t col = 0;
    uint32_t odd_addr = 0;
    uint32_t total = 0;
    for (uint32_t a = 0; a < 256; a++) {
        uint8_t t = kColumnParity.v[data[a]];
        col ^= t;
        if (t & 1) {
            odd_addr ^= a;
            total ^= 1;
        }
    }
    uint32_t lp = 0;
    for (uint32_t k = 0; k < 8; k++) {
        uint32_t odd = (odd_addr >> k) & 1;
        lp |= odd << (2 * k + 1);
        lp |= (odd ^ total) << (2 * k);
    }
    return lp | (((col & 0xFC) | 0x03) << 16);
}

}  // namespace

void EccGen3(const uint8_t* data, bool invert)
{
    Code512(data, 0, ecc_gen);
    if (invert)
        for (int i = 0; i < 3; i++)
            ecc_gen[i] = static_cast<uint8_t>(~ecc_gen[i]);
}

void make_ecc_512(uint8_t* data) { Code512(data, 3, ecc_gen); }

void EccGen_S(uint8_t* data, uint8_t* ecc)
{
    uint8_t code[3];
    Code512(data, 0, code);
    for (int i = 0; i < 3; i++)
        ecc[i] = static_cast<uint8_t>(~code[i]);
}

void stream_split(uint16_t* words, uint8_t* first, uint8_t* second)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    for (uint32_t i = 0; i < 256; i++) {
        // The word as held, high byte first, with its two bytes exchanged.
        uint32_t w = (static_cast<uint32_t>(bytes[2 * i + 1]) << 8) | bytes[2 * i];
        uint8_t odd = 0;
        uint8_t even = 0;
        for (int m = 0; m < 8; m++) {
            odd = static_cast<uint8_t>(odd | (((w >> (15 - 2 * m)) & 1) << (7 - m)));
            even = static_cast<uint8_t>(even | (((w >> (14 - 2 * m)) & 1) << (7 - m)));
        }
        first[i] = odd;
        second[i] = even;
    }
}

void yaffs_ECCCalculate(const uint8_t* first, const uint8_t* second, uint8_t* out)
{
    memset(out, 0xFF, 16);
    uint32_t a = Code256(first);
    uint32_t b = Code256(second);
    uint64_t v = 0;
    for (int i = 0; i < 24; i++) {
        v |= static_cast<uint64_t>((a >> i) & 1) << (2 * i + 1);
        v |= static_cast<uint64_t>((b >> i) & 1) << (2 * i);
    }
    for (int m = 0; m < 6; m++)
        out[8 + m] = static_cast<uint8_t>(v >> (8 * m));
}

void EccGen_IMI6B(uint16_t* words, uint8_t* out)
{
    uint8_t first[256];
    uint8_t second[256];
    stream_split(words, first, second);
    yaffs_ECCCalculate(first, second, out);
}
