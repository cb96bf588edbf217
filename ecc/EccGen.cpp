#include "EccGen.h"

#include <string.h>

#include "Parity.h"

uint8_t ecc_gen[3];
uint8_t imi_ecc_gen[16];

namespace {

// The sector code: the line parities of the 9 byte-address bits (address
// bits 3..11) in bits 0..17, then the column parities in bits 18..23.
constexpr ParityLayout kSector = PairsLayout(12, 6, false);
// The same with the bytes of every 32-bit word counted in reverse.
constexpr ParityLayout kSectorWordReversed = PairsLayout(12, 6, false, 3);
// The 256-byte stream code: line parities LP0..LP15 in bits 0..15, two bits
// of 1, the column parities in bits 18..23.
constexpr ParityLayout kStream = PairsLayout(12, 6, false).With(16, PARITY_ONE).With(17, PARITY_ONE);

// The three code bytes of a 512-byte sector.
void Code512(const uint8_t* data, const ParityLayout& layout, uint8_t* out)
{
    PutCodeLe(ParityCode(layout, data, ECC_SECTOR_BYTES), 3, out);
}

// The 3-byte code of a 256-byte stream, as a 24-bit value (byte 0 in bits
// 0..7).
uint32_t Code256(const uint8_t* data) { return static_cast<uint32_t>(ParityCode(kStream, data, 256)); }

}  // namespace

void EccGen3(const uint8_t* data, bool invert)
{
    Code512(data, kSector, ecc_gen);
    if (invert)
        for (int i = 0; i < 3; i++)
            ecc_gen[i] = static_cast<uint8_t>(~ecc_gen[i]);
}

void make_ecc_512(uint8_t* data) { Code512(data, kSectorWordReversed, ecc_gen); }

void EccGen_S(uint8_t* data, uint8_t* ecc)
{
    uint8_t code[3];
    Code512(data, kSector, code);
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
