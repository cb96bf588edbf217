/*
 * Computes the parity codes and check bytes that many flash layouts store. Most functions pair a
 * constant layout, which says which address-bit parity lands in which code bit, with one
 * ParityCode pass over the data, then store the code bytes or return an integer. A few add steps
 * of their own, such as an extra parity bit, a reordered copy for a CRC, or sums made without a
 * layout. Nothing is kept between calls.
 */
#include "Hamming.h"

#include "Crc.h"
#include "Parity.h"

namespace {

// Bits 0..15 the line parities, two bits of 1, the column parities.
constexpr ParityLayout kSmartMedia256 =
    PairsLayout(12, 6, true).With(16, PARITY_ONE).With(17, PARITY_ONE);

// Bit 15 must stay 0 here, because NAND_m_Ecc1Calculate ORs in a parity that depends on nine
// address bits together.
constexpr ParityLayout kEcc1Calculate =
    ZeroLayout(16).WithRun(0, PARITY_ODD, 0, 11).With(12, PARITY_EVEN, 0).With(13, PARITY_EVEN, 1);

constexpr ParityLayout kImx31Sector = PairsLayout(12, 8, true);
constexpr ParityLayout kImx31Spare = PairsLayout(5, 8, true);

constexpr ParityLayout kOddEven12 = MasksLayout(12, 0, 12, 24, false);

// Lane l's "clear" parity of lane address bit i in bit 2i + l, its "set"
// parity in bit 22 + 2i + l.
constexpr ParityLayout Monahans(unsigned byte_xor)
{
    // Two lanes of 11 address bits with two parities each fill bits 0 to 43; bits 44 to 47 get
    // none. Address bit 3 of lane 1 goes to bits 7 and 29.
    ParityLayout l = ZeroLayout(48, byte_xor, 2);
    for (unsigned i = 0; i < 11; i++)
        for (unsigned lane = 0; lane < 2; lane++) {
            l = l.With(2 * i + lane, PARITY_EVEN, i, lane);
            l = l.With(22 + 2 * i + lane, PARITY_ODD, i, lane);
        }
    return l;
}
constexpr ParityLayout kMonahansLowFirst = Monahans(0);
constexpr ParityLayout kMonahansHighFirst = Monahans(1);

constexpr ParityLayout Hamming3Byte(unsigned byte_xor)
{
    // A sector whose single 1 is bit 5 of byte 100 has it at position 805 = 0x325. The even
    // parities then give 0xDA and 0xC, the odd ones 0x25 and 0x3, so the stored bytes are DA 25
    // 3C.
    return ZeroLayout(24, byte_xor)
        .WithRun(0, PARITY_EVEN, 0, 8)
        .WithRun(8, PARITY_ODD, 0, 8)
        .WithRun(16, PARITY_EVEN, 8, 4)
        .WithRun(20, PARITY_ODD, 8, 4);
}
constexpr ParityLayout kHamming3ByteLowFirst = Hamming3Byte(0);
constexpr ParityLayout kHamming3ByteHighFirst = Hamming3Byte(1);

constexpr ParityLayout kLargeBlkChunk = MasksLayout(11, 0, 16, 32, false);
constexpr ParityLayout kLexmark = MasksLayout(12, 0, 16, 32, false, 3);

constexpr ParityLayout kSectorComplemented = PairsLayout(12, 6, true);
constexpr ParityLayout kWordParallel8 = PairsLayout(12, 10, true);
constexpr ParityLayout kWordParallel16 = PairsLayout(12, 12, true);

constexpr ParityLayout kDatalight = PairsLayout(16, 0, true);

// Bits 0..13 the pairs of address bits 3..9, bits 16..21 those of 0..2.
constexpr ParityLayout Voicemate(unsigned line_bits)
{
    ParityLayout l = ZeroLayout(24);
    for (unsigned k = 0; k < line_bits; k++)
        l = l.With(2 * k, PARITY_EVEN, 3 + k).With(2 * k + 1, PARITY_ODD, 3 + k);
    for (unsigned i = 0; i < 3; i++)
        l = l.With(16 + 2 * i, PARITY_EVEN, i).With(17 + 2 * i, PARITY_ODD, i);
    return l;
}
constexpr ParityLayout kVoicemateShort = Voicemate(2);
constexpr ParityLayout kVoicemate = Voicemate(7);

constexpr ParityLayout kMtkV1 = MasksLayout(12, 16, 0, 32, false);
// The two parities of an address bit sit apart: address bit 9 has its even one in bit 5 and its
// odd one in bit 9. Bits 7 and 11 are assigned none.
constexpr ParityLayout kMtkV2 = ZeroLayout(24)
                                    .WithRun(0, PARITY_NOT_EVEN, 4, 7)
                                    .WithRun(8, PARITY_NOT_ODD, 8, 3)
                                    .WithRun(12, PARITY_NOT_EVEN, 0, 4)
                                    .WithRun(16, PARITY_NOT_ODD, 0, 8);
constexpr ParityLayout kMtkV2Spare = MasksLayout(7, 8, 0, 16, true);

// The masks of the set bits of spare bytes 0..3, by byte and bit.
const uint16_t kSpareGenMask[4][8] = {
    {0x0723, 0x1323, 0x2323, 0x3123, 0x2523, 0x2923, 0x0E23, 0x1623},
    {0x2623, 0x1A23, 0x1923, 0x3823, 0x3223, 0x1C23, 0x0D23, 0x2C23},
    {0x0713, 0x1313, 0x2313, 0x3113, 0x2513, 0x2913, 0x0E13, 0x1613},
    {0x2613, 0x1A13, 0x1913, 0x3813, 0x3213, 0x1C13, 0x0D13, 0x2C13},
};

inline uint32_t Code(const ParityLayout& layout, const uint8_t* data, size_t len)
{
    return static_cast<uint32_t>(ParityCode(layout, data, len));
}

inline unsigned ParityOf(unsigned v) { return kByteParity[v & 0xFF]; }

}  // namespace

void SmartMediaEcc21(const uint8_t* data, uint8_t* out1, uint8_t* out2, uint8_t* out3, uint32_t byte_xor)
{
    ParityLayout layout = kSmartMedia256;
    layout.byte_xor = static_cast<uint8_t>(byte_xor);
    const uint32_t c = Code(layout, data, 256);
    *out2 = static_cast<uint8_t>(c);
    *out1 = static_cast<uint8_t>(c >> 8);
    *out3 = static_cast<uint8_t>(c >> 16);
}

uint16_t NAND_m_Ecc1Calculate(const uint8_t* data)
{
    uint32_t c = Code(kEcc1Calculate, data, 256);
    // Bits 2..10 of a position 8B + b are 2B + (b >> 2): an even number of
    // ones there means the low nibble of a byte whose index has an even
    // number of ones, or the high nibble of one whose index has an odd
    // number.
    unsigned p = 0;
    // Index 3 has two ones, so the low nibble of byte 3 counts; index 7 has three, so the high
    // nibble of byte 7 does.
    for (unsigned i = 0; i < 256; i++)
        p ^= ParityOf(data[i] & (ParityOf(i) ? 0xF0 : 0x0F));
    c |= p << 15;
    return static_cast<uint16_t>(c);
}

uint32_t make_ecc_512byte(const uint8_t* data) { return Code(kImx31Sector, data, 512); }

uint32_t make_ecc_256word(const uint16_t* words)
{
    // Splitting by shifts puts the low byte first whatever the host's byte order: 0x1234 becomes
    // 34 12.
    uint8_t bytes[512];
    for (unsigned m = 0; m < 256; m++) {
        bytes[2 * m] = static_cast<uint8_t>(words[m]);
        bytes[2 * m + 1] = static_cast<uint8_t>(words[m] >> 8);
    }
    return make_ecc_512byte(bytes);
}

uint16_t make_ecc_3byte(const uint8_t* data) { return static_cast<uint16_t>(Code(kImx31Spare, data, 3)); }

void ComputeECC_V1(const uint8_t* page, uint8_t* ecc)
{
    const uint32_t c = Code(kOddEven12, page, 512);
    const uint32_t o = c & 0xFFF;
    const uint32_t e = c >> 12;
    // o and e have 12 bits each, so the upper nibbles of ecc[0] and ecc[2] are always 0xF. A page
    // of all 0x00 or all 0xFF gives four 0xFF bytes, since each parity then covers an even number
    // of ones.
    ecc[0] = static_cast<uint8_t>(~(o >> 8));
    ecc[1] = static_cast<uint8_t>(~o);
    ecc[2] = static_cast<uint8_t>(~(e >> 8));
    ecc[3] = static_cast<uint8_t>(~e);
}

void ECC_Monahans_6BYTE(const uint8_t* src, uint8_t* out, unsigned width)
{
    PutCodeLe(ParityCode(width == 2 ? kMonahansHighFirst : kMonahansLowFirst, src, 512), 6, out);
}

void ECC_Hamming_3BYTE(const uint8_t* src, uint8_t* ecc, unsigned w)
{
    PutCodeLe(ParityCode(w == 2 ? kHamming3ByteHighFirst : kHamming3ByteLowFirst, src, 512), 3, ecc);
}

void UpdateECCLargeBlkChunk(const uint8_t* chunk, uint8_t* out)
{
    PutCodeLe(ParityCode(kLargeBlkChunk, chunk, 256), 4, out);
}

void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare)
{
    // Each 16-byte quarter of a 64-byte spare takes two codes in its last 8 bytes: chunk 3, at
    // main + 768, goes to spare bytes 28 to 31. Other spare bytes are left alone.
    static const uint8_t kOffset[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    for (unsigned j = 0; j < 8; j++)
        UpdateECCLargeBlkChunk(main + 256 * j, spare + kOffset[j]);
}

uint32_t LexmarkSectorEcc(const uint8_t* sector) { return Code(kLexmark, sector, 512); }

void GenerateECCandCRC_512(const uint8_t* sector, uint32_t* e, uint8_t* q)
{
    // The CRC has no byte-order setting, so it needs this copy with each 4-byte word reversed. The
    // ECC takes the sector itself, because kLexmark already counts bytes that way and the copy
    // would undo it.
    uint8_t input[512];
    for (unsigned i = 0; i < 512; i++)
        input[i] = sector[i ^ 3];
    *e = LexmarkSectorEcc(sector);
    *q = static_cast<uint8_t>(kCrc16LexmarkQ.Compute(input, sizeof(input)));
}

void Calculate_ECC(const uint8_t* data, uint8_t* out) { PutCodeLe(ParityCode(kSectorComplemented, data, 512), 3, out); }

void WordParallelEcc512(const uint8_t* sector, uint8_t* out, unsigned word_size)
{
    PutCodeLe(ParityCode(word_size == 1 ? kWordParallel8 : kWordParallel16, sector, 512), 3, out);
}

void ECC_SpareGen(const uint8_t* s, uint8_t* out)
{
    // The masks cover bytes 0 to 3, while the zero count covers all six. Input 01 00 00 00 00 00
    // gives 0xFFFF ^ 0x0723 = 0xF8DC and 47 zeros, stored as F8 DC 2F.
    uint16_t v = 0xFFFF;
    for (unsigned byte = 0; byte < 4; byte++)
        for (unsigned bit = 0; bit < 8; bit++)
            if ((s[byte] >> bit) & 1u)
                v = static_cast<uint16_t>(v ^ kSpareGenMask[byte][bit]);
    unsigned zeros = 0;
    for (unsigned byte = 0; byte < 6; byte++)
        for (unsigned bit = 0; bit < 8; bit++)
            zeros += ((s[byte] >> bit) & 1u) ^ 1u;
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
    out[2] = static_cast<uint8_t>(zeros);
}

uint32_t DclEccGenerate(const uint8_t* data, size_t length) { return Code(kDatalight, data, length); }

uint32_t NANDCalcSwEcc(const uint8_t* data, size_t length) { return Code(kOddEven12, data, length); }

uint16_t mphalnand_ECCCalculate(const uint8_t* bytes, size_t n)
{
    const ParitySums s = SumParities(bytes, n);
    const unsigned x = s.column;
    const unsigned c = ParityOf(x & 0xE3) | ParityOf(x & 0x9A) << 1 | ParityOf(x & 0x57) << 2 | ParityOf(x & 0x2D) << 3;
    return static_cast<uint16_t>(c | (s.line[0] << 4));
}

uint32_t CalculateChecksumI4(const uint8_t* bytes, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= n; i += 4)
        sum += bytes[i] * 256u + bytes[i + 1] * 65536u + bytes[i + 2];
    while (sum >= 65536)
        sum = (sum % 65536) | (sum / 65536);
    // sum is below 65536 here, so the upper 16 bits of the result are all ones; fewer than 4 bytes
    // of input give 0xFFFFFFFF.
    return ~sum;
}

uint32_t tools_calculate_ecc(const uint8_t* data, size_t n)
{
    // The layouts are not interchangeable for short data: in the longer one, the even parities of
    // the unused line bits would cover the whole input and could set further code bits.
    return Code(n <= 4 ? kVoicemateShort : kVoicemate, data, n);
}

uint32_t CalculateECC_SpareArea(const uint8_t* data, size_t len)
{
    uint32_t e = 0;
    const size_t whole = len - len % 4;
    // Multiplying by 0xFFFF puts the position p = 8i + b in the upper half and its complement in
    // the lower: bit 2 of byte 1 has p = 10 and gives 0xFFFF * 11 = 0x000AFFF5. This holds up to p
    // = 65535, the last bit of 8192 bytes.
    for (size_t i = 0; i < whole; i++) {
        // Words are built low byte first, so bit b of byte i is bit 8i + b.
        for (unsigned b = 0; b < 8; b++)
            if ((data[i] >> b) & 1u)
                e ^= 0xFFFFu * static_cast<uint32_t>(8 * i + b + 1);
    }
    return e;
}

void GetECCVal(const uint8_t* sector, uint8_t* ecc) { PutCodeLe(ParityCode(kMtkV1, sector, 512), 4, ecc); }

// The output comes first here, unlike in GetECCVal; two non-const buffers passed the wrong way
// round would still compile.
void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data) { PutCodeLe(ParityCode(kMtkV2, data, 256), 3, ecc); }

void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data) { PutCodeLe(ParityCode(kMtkV2Spare, data, 8), 2, ecc); }
