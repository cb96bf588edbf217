// The parity core and the Hamming packings over it, against the worked
// values of each layout and against a reference written here from each
// code's definition, one data bit at a time.
#include <gtest/gtest.h>

#include <random>
#include <string.h>
#include <vector>

#include "BitwiseParity.h"
#include "Crc.h"
#include "EccGen.h"
#include "Hamming.h"
#include "Parity.h"
#include "RandomBytes.h"

namespace {

// Used for data, spare areas and codes, so each wrapper below can return its code for a direct
// comparison.
typedef std::vector<uint8_t> Bytes;

// ---- Reference ----------------------------------------------------------
using ref::Parity;
// Parity of the data bits whose address bit i equals v, where a bit's address is 8 * byte + bit
// number and x is XORed into the byte index. Bits 0..2 of the address therefore give the column
// parities and bits 3 up the line parities.
unsigned P(const uint8_t* d, size_t n, unsigned i, unsigned v, unsigned x = 0) { return Parity(d, n, i, v, x); }
// E takes the data bits with address bit i clear, O those with it set. The layout tests below are
// written in terms of these two.
unsigned E(const Bytes& d, unsigned i, unsigned x = 0) { return P(d.data(), d.size(), i, 0, x); }
unsigned O(const Bytes& d, unsigned i, unsigned x = 0) { return P(d.data(), d.size(), i, 1, x); }

Bytes Random(size_t n, uint32_t seed)
{
    // A fresh generator per call ties the data to the seed and length alone, not to the order in
    // which tests run.
    std::mt19937 rng(seed);
    return ecctest::Random(rng, n);
}

Bytes OneBit(size_t n, size_t byte, unsigned bit)
{
    // Data that is zero but for one bit makes the code show that bit's address directly: each pair
    // gets a 1 in the half the address selects.
    Bytes d(n, 0);
    d[byte] = static_cast<uint8_t>(1u << bit);
    return d;
}

Bytes Abc(size_t n)
{
    // Needs n of at least 3 for the copy; the shortest length used with it is 3.
    Bytes d(n, 0);
    memcpy(d.data(), "abc", 3);
    return d;
}

Bytes Le(uint64_t v, unsigned n)
{
    // Lays an integer code out as bytes, low byte first, so it can be compared with the byte-array
    // codes. For example 0xB00B with n = 2 gives 0B B0. n must not exceed 8, or the shift would
    // reach the width of v.
    Bytes b(n);
    for (unsigned i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Inputs every code is checked on: the worked shapes and random data.
std::vector<Bytes> Inputs(size_t n)
{
    // All zeros and all ones show cancellation, the first and last bit show both ends of the
    // address range, and "abc" mixes bytes of odd and even parity.
    std::vector<Bytes> v = {Bytes(n, 0x00), Bytes(n, 0xFF), OneBit(n, 0, 0), OneBit(n, n - 1, 7), Abc(n)};
    // Adding n to the seed gives the different lengths different random streams.
    for (uint32_t s = 1; s <= 12; s++)
        v.push_back(Random(n, s * 7919 + static_cast<uint32_t>(n)));
    return v;
}

// ---- Core ------------------------------------------------------------------

TEST(ParityCore, EveryParityMatchesTheBitwiseDefinition)
{
    // 3 and 528 are not powers of two, so the highest address bits are unevenly covered. The XOR
    // values keep the order, exchange pairs and reverse groups of four.
    for (size_t n : {size_t(3), size_t(8), size_t(256), size_t(528)})
        for (unsigned x : {0u, 1u, 3u})
            for (const Bytes& d : Inputs(n)) {
                const ParitySums s = SumParities(d.data(), d.size(), x);
                // 528 bytes hold 4224 bits, which need address bits 0..12. Above the highest bit
                // in use the Odd parity must be 0 and the Even one the parity of the whole input.
                for (unsigned i = 0; i < 16; i++) {
                    ASSERT_EQ(s.Odd(i), O(d, i, x)) << n << " " << x << " " << i;
                    ASSERT_EQ(s.Even(i), E(d, i, x)) << n << " " << x << " " << i;
                }
            }
}

TEST(ParityCore, TwoLanesAreTwoCodesOverTheEvenAndOddBits)
{
    // Each lane holds 2048 of the 4096 bits, so lane addresses need bits 0..10; i = 11 checks a
    // bit that is clear throughout.
    for (const Bytes& d : Inputs(512)) {
        const ParitySums s = SumParities(d.data(), d.size(), 0, 2);
        for (unsigned lane = 0; lane < 2; lane++)
            for (unsigned i = 0; i < 12; i++) {
                // Lane address a >> 1 over the bits with a & 1 == lane.
                unsigned odd = 0;
                unsigned even = 0;
                for (size_t a = 0; a < 8 * d.size(); a++) {
                    // Skips the bits of the other lane. Address 5, for example, belongs to lane 1
                    // and has lane address 2 there.
                    if ((a & 1u) != lane)
                        continue;
                    const unsigned bit = (d[a / 8] >> (a % 8)) & 1u;
                    (((a >> 1) >> i) & 1u ? odd : even) ^= bit;
                }
                ASSERT_EQ(s.Odd(i, lane), odd) << lane << " " << i;
                ASSERT_EQ(s.Even(i, lane), even) << lane << " " << i;
            }
    }
}

TEST(ParityCore, ByteParityTable)
{
    // An entry is 1 when the index has an odd number of ones: 0xFE has seven and gives 1, 0xFF has
    // eight and gives 0.
    EXPECT_EQ(kByteParity[0x00], 0);
    EXPECT_EQ(kByteParity[0x01], 1);
    EXPECT_EQ(kByteParity[0x03], 0);
    EXPECT_EQ(kByteParity[0x80], 1);
    EXPECT_EQ(kByteParity[0xFE], 1);
    EXPECT_EQ(kByteParity[0xFF], 0);
}

// ---- Worked values -------------------------------------------------------

struct Worked {
    // got is filled in when the table is built, so the codes are computed before the comparing
    // loop starts; what names the case on a failure.
    const char* what;
    Bytes got;
    Bytes want;
};

Bytes SmartMedia(const Bytes& d, uint32_t x = 0)
{
    uint8_t o1 = 0, o2 = 0, o3 = 0;
    // The first output holds the complemented upper line parities, the second the lower ones and
    // the third the columns. x is XORed into the byte index, so 1 exchanges the bytes of each
    // pair.
    SmartMediaEcc21(d.data(), &o1, &o2, &o3, x);
    return {o1, o2, o3};
}
// Fits generators that read a 512-byte sector and write three bytes; f must not write more than
// that into out.
Bytes Fn3(void (*f)(const uint8_t*, uint8_t*), const Bytes& d)
{
    uint8_t out[3];
    f(d.data(), out);
    return Bytes(out, out + 3);
}
Bytes Monahans(const Bytes& d, unsigned w)
{
    uint8_t out[6];
    // w is the buffer width in bytes. With 2, each word is held high byte first, and the code must
    // still be that of the same device data.
    ECC_Monahans_6BYTE(d.data(), out, w);
    return Bytes(out, out + 6);
}
Bytes Hamming3(const Bytes& d, unsigned w)
{
    uint8_t out[3];
    ECC_Hamming_3BYTE(d.data(), out, w);
    return Bytes(out, out + 3);
}
Bytes V1(const Bytes& d)
{
    uint8_t out[4];
    ComputeECC_V1(d.data(), out);
    return Bytes(out, out + 4);
}
Bytes Chunk(const Bytes& d)
{
    uint8_t out[4];
    // Takes one 256-byte chunk; a later test compares the eight codes of a 2048-byte page with
    // this wrapper's.
    UpdateECCLargeBlkChunk(d.data(), out);
    return Bytes(out, out + 4);
}
Bytes WordParallel(const Bytes& d, unsigned w)
{
    uint8_t out[3];
    // w changes where the parities are stored, not which are computed: the 24 bits are rotated by
    // 4 places for 1 and by 6 for 2.
    WordParallelEcc512(d.data(), out, w);
    return Bytes(out, out + 3);
}
Bytes Mtk1(const Bytes& d)
{
    uint8_t out[4];
    GetECCVal(d.data(), out);
    return Bytes(out, out + 4);
}
Bytes Mtk2(const Bytes& d)
{
    uint8_t out[3];
    // The output comes first here, unlike in the wrappers above. The input is const, so a call
    // with the two exchanged would not compile.
    make_ecc_256_ECC2(out, d.data());
    return Bytes(out, out + 3);
}
Bytes Mtk8(const Bytes& d)
{
    uint8_t out[2];
    // Eight spare bytes give two code bytes, one for each half of the parity pairs.
    make_ecc_8_ECC2(out, d.data());
    return Bytes(out, out + 2);
}
Bytes SpareGen(const Bytes& s)
{
    uint8_t out[3];
    // Six spare bytes go in; out come the high and low byte of the 16-bit code, then the number of
    // zero bits.
    ECC_SpareGen(s.data(), out);
    return Bytes(out, out + 3);
}

TEST(HammingPackings, WorkedValues)
{
    Bytes lex(512, 0);
    lex[3] = 0x01;  // input byte 0 of the reversed groups
    Bytes hcc(64, 0);
    // The low-first word is 0xBB1A2342. It has 14 set bits, whose numbers XOR to 25, or 0x19; with
    // an even count both halves of the result hold that value, 0x00190019.
    hcc[0] = 0x42;
    hcc[1] = 0x23;
    hcc[2] = 0x1A;
    hcc[3] = 0xBB;
    Bytes i4(56, 0);
    i4[0] = 1, i4[1] = 2, i4[2] = 3, i4[3] = 4;
    // In the bit 0 cases the address is 0, so each Even parity is 1 and each Odd one 0. A layout
    // with alternating, complemented pairs then reads 0xAA, and one that groups them shows a run
    // of ones. The SmartMedia column byte reads 0xAB because its two lowest bits stay set. For the
    // fragment code, byte 5 gives 5 << 4 plus 0xD for column 0, hence 0x5D.
    const Worked cases[] = {
        // out1 out2 out3; the boot-loader page stores out2 out1 out3.
        {"SmartMedia zeros", SmartMedia(Bytes(256, 0)), {0xFF, 0xFF, 0xFF}},
        {"SmartMedia ones", SmartMedia(Bytes(256, 0xFF)), {0xFF, 0xFF, 0xFF}},
        {"SmartMedia bit 0", SmartMedia(OneBit(256, 0, 0)), {0xAA, 0xAA, 0xAB}},
        // Pairs exchanged: byte 1 counts as byte 0.
        {"SmartMedia swapped", SmartMedia(OneBit(256, 1, 0), 1), {0xAA, 0xAA, 0xAB}},
        {"16-bit zeros", Le(NAND_m_Ecc1Calculate(Bytes(256, 0).data()), 2), {0x00, 0x00}},
        {"16-bit abc", Le(NAND_m_Ecc1Calculate(Abc(256).data()), 2), {0x0B, 0xB0}},
        {"i.MX31 zeros", Le(make_ecc_512byte(Bytes(512, 0).data()), 4), {0xFF, 0xFF, 0xFF, 0x00}},
        {"i.MX31 ones", Le(make_ecc_512byte(Bytes(512, 0xFF).data()), 4), {0xFF, 0xFF, 0xFF, 0x00}},
        {"i.MX31 bit 0", Le(make_ecc_512byte(OneBit(512, 0, 0).data()), 4), {0xAA, 0xAA, 0xAA, 0x00}},
        {"i.MX31 3 zeros", Le(make_ecc_3byte(Bytes(3, 0).data()), 2), {0xFF, 0x03}},
        {"i.MX31 3 ones", Le(make_ecc_3byte(Bytes(3, 0xFF).data()), 2), {0xFF, 0x03}},
        {"i.MX31 3 bit 0", Le(make_ecc_3byte(OneBit(3, 0, 0).data()), 2), {0xAA, 0x02}},
        {"V1 zeros", V1(Bytes(512, 0)), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"V1 ones", V1(Bytes(512, 0xFF)), {0xFF, 0xFF, 0xFF, 0xFF}},
        // O = 0, E = 0xFFF.
        {"V1 bit 0", V1(OneBit(512, 0, 0)), {0xFF, 0xFF, 0xF0, 0x00}},
        {"6-byte zeros", Monahans(Bytes(512, 0), 1), Bytes(6, 0)},
        {"6-byte ones", Monahans(Bytes(512, 0xFF), 2), Bytes(6, 0)},
        {"6-byte bit 0 w1", Monahans(OneBit(512, 0, 0), 1), {0x55, 0x55, 0x15, 0, 0, 0}},
        {"6-byte bit 0 w2", Monahans(OneBit(512, 1, 0), 2), {0x55, 0x55, 0x15, 0, 0, 0}},
        {"3-byte words zeros", Hamming3(Bytes(512, 0), 2), {0, 0, 0}},
        {"3-byte words ones", Hamming3(Bytes(512, 0xFF), 1), {0, 0, 0}},
        {"3-byte words bit 0 w1", Hamming3(OneBit(512, 0, 0), 1), {0xFF, 0x00, 0x0F}},
        {"3-byte words bit 0 w2", Hamming3(OneBit(512, 1, 0), 2), {0xFF, 0x00, 0x0F}},
        {"chunk zeros", Chunk(Bytes(256, 0)), {0, 0, 0, 0}},
        {"chunk bit 0", Chunk(OneBit(256, 0, 0)), {0x00, 0x00, 0xFF, 0x07}},
        {"ECC word bit 0", Le(LexmarkSectorEcc(lex.data()), 4), {0x00, 0x00, 0xFF, 0x0F}},
        {"complemented zeros", Fn3(Calculate_ECC, Bytes(512, 0)), {0xFF, 0xFF, 0xFF}},
        {"complemented ones", Fn3(Calculate_ECC, Bytes(512, 0xFF)), {0xFF, 0xFF, 0xFF}},
        {"complemented bit 0", Fn3(Calculate_ECC, OneBit(512, 0, 0)), {0xAA, 0xAA, 0xAA}},
        {"complemented bit 1", Fn3(Calculate_ECC, OneBit(512, 0, 1)), {0xAA, 0xAA, 0xA6}},
        {"word-parallel zeros w1", WordParallel(Bytes(512, 0), 1), {0xFF, 0xFF, 0xFF}},
        {"word-parallel ones w2", WordParallel(Bytes(512, 0xFF), 2), {0xFF, 0xFF, 0xFF}},
        // All Even parities 1, all Odd 0; complemented: LP(2k) and CP(2k)
        // stored as 0, the odd ones as 1.
        {"word-parallel bit 0 w1", WordParallel(OneBit(512, 0, 0), 1), {0xAA, 0xAA, 0xAA}},
        {"word-parallel bit 0 w2", WordParallel(OneBit(512, 0, 0), 2), {0xAA, 0xAA, 0xAA}},
        {"spare code erased", SpareGen(Bytes(6, 0xFF)), {0xFF, 0xFF, 0x00}},
        {"spare code zeros", SpareGen(Bytes(6, 0x00)), {0xFF, 0xFF, 48}},
        // s0 bit 0 alone: 0xFFFF ^ 0x0723, 47 zero bits.
        {"spare code s0 bit 0", SpareGen(OneBit(6, 0, 0)), {0xF8, 0xDC, 47}},
        {"Datalight zeros", Le(DclEccGenerate(Bytes(512, 0).data(), 512), 4), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Datalight ones", Le(DclEccGenerate(Bytes(512, 0xFF).data(), 512), 4), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Datalight bit 0", Le(DclEccGenerate(OneBit(512, 0, 0).data(), 512), 4), {0xAA, 0xAA, 0xAA, 0xAA}},
        {"software ECC ones", Le(NANDCalcSwEcc(Bytes(512, 0xFF).data(), 512), 4), {0, 0, 0, 0}},
        // Odd 0, Even(0..11) = 0xFFF in bits 12..23.
        {"software ECC bit 0", Le(NANDCalcSwEcc(OneBit(512, 0, 0).data(), 512), 4), {0x00, 0xF0, 0xFF, 0x00}},
        {"fragment zeros", Le(mphalnand_ECCCalculate(Bytes(528, 0).data(), 528), 2), {0, 0}},
        {"fragment ones", Le(mphalnand_ECCCalculate(Bytes(528, 0xFF).data(), 528), 2), {0, 0}},
        {"fragment byte 0", Le(mphalnand_ECCCalculate(OneBit(528, 0, 0).data(), 528), 2), {0x0D, 0x00}},
        {"fragment byte 5", Le(mphalnand_ECCCalculate(OneBit(528, 5, 0).data(), 528), 2), {0x5D, 0x00}},
        {"fragment byte 527", Le(mphalnand_ECCCalculate(OneBit(528, 527, 0).data(), 528), 2), {0xFD, 0x20}},
        {"checksum zeros", Le(CalculateChecksumI4(Bytes(56, 0).data(), 56), 4), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"checksum 01 02 03 04", Le(CalculateChecksumI4(i4.data(), 56), 4), {0xFC, 0xFE, 0xFF, 0xFF}},
        {"HCC word", Le(CalculateECC_SpareArea(hcc.data(), 64), 4), {0x19, 0x00, 0x19, 0x00}},
        {"HCC zeros", Le(CalculateECC_SpareArea(Bytes(2048, 0).data(), 2048), 4), {0, 0, 0, 0}},
        {"MTK v1 zeros", Mtk1(Bytes(512, 0)), {0, 0, 0, 0}},
        {"MTK v1 ones", Mtk1(Bytes(512, 0xFF)), {0, 0, 0, 0}},
        {"MTK v1 bit 0", Mtk1(OneBit(512, 0, 0)), {0xFF, 0x0F, 0x00, 0x00}},
        {"MTK v1 last bit", Mtk1(OneBit(512, 511, 7)), {0x00, 0x00, 0xFF, 0x0F}},
        {"MTK v2 zeros", Mtk2(Bytes(256, 0)), {0x7F, 0xF7, 0xFF}},
        {"MTK v2 ones", Mtk2(Bytes(256, 0xFF)), {0x7F, 0xF7, 0xFF}},
        {"MTK v2 bit 0", Mtk2(OneBit(256, 0, 0)), {0x00, 0x07, 0xFF}},
        {"MTK v2 last bit", Mtk2(OneBit(256, 255, 7)), {0x7F, 0xF0, 0x00}},
        {"MTK v2 spare zeros", Mtk8(Bytes(8, 0)), {0x7F, 0x7F}},
        {"MTK v2 spare ones", Mtk8(Bytes(8, 0xFF)), {0x7F, 0x7F}},
        {"MTK v2 spare last bit", Mtk8(OneBit(8, 7, 7)), {0x3F, 0x40}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, so one run shows
    // which layouts differ.
    for (const Worked& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// ---- References from the definitions --------------------------------------

// Bit j of `bits` set from a list of (byte, bit) places.
uint64_t Put(uint64_t v, unsigned j, unsigned bit) { return v | (static_cast<uint64_t>(bit & 1u) << j); }

TEST(HammingPackings, SmartMediaMatchesItsLineAndColumnLists)
{
    for (uint32_t x : {0u, 1u})
        for (const Bytes& d : Inputs(256)) {
            unsigned lp[16] = {0};
            unsigned cp[6] = {0};
            // Each mask picks the bit numbers for one column parity. 0x55 and 0xAA split them by
            // bit 0 of the number, 0x33 and 0xCC by bit 1, 0x0F and 0xF0 by bit 2.
            static const uint8_t kCp[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
            for (unsigned i = 0; i < 256; i++) {
                // With x = 1 position i reads the other byte of its pair, so byte 1 is counted as
                // byte 0.
                const uint8_t v = d[i ^ x];
                unsigned par = 0;
                for (unsigned b = 0; b < 8; b++)
                    par ^= (v >> b) & 1u;
                // A byte of even parity changes no line parity, so one XOR of par per address bit
                // is enough.
                for (unsigned k = 0; k < 8; k++)
                    lp[2 * k + ((i >> k) & 1u)] ^= par;
                for (unsigned c = 0; c < 6; c++)
                    for (unsigned b = 0; b < 8; b++)
                        if ((kCp[c] >> b) & 1u)
                            cp[c] ^= (v >> b) & 1u;
            }
            uint8_t hi = 0, lo = 0, col = 3;
            // The sixteen line parities are cut in two: lp[0..7] go to lo, lp[8..15] to hi. hi is
            // the first byte returned.
            for (unsigned k = 0; k < 8; k++) {
                lo = static_cast<uint8_t>(lo | (lp[k] << k));
                hi = static_cast<uint8_t>(hi | (lp[8 + k] << k));
            }
            for (unsigned c = 0; c < 6; c++)
                col = static_cast<uint8_t>(col | (cp[c] << (2 + c)));
            // The complement would clear the two unused low bits, so they are set again here.
            const uint8_t nc = static_cast<uint8_t>(~col | 3);
            ASSERT_EQ(SmartMedia(d, x), (Bytes{static_cast<uint8_t>(~hi), static_cast<uint8_t>(~lo), nc}));
        }
}

TEST(HammingPackings, SixteenBitCodeMatchesThePositions)
{
    for (const Bytes& d : Inputs(256)) {
        // xr collects the XOR of the positions of the set bits. e0 and e1 are the parities of the
        // set bits with position bit 0 or 1 clear, and b15 counts those whose position bits 2..10
        // have even parity.
        unsigned xr = 0, e0 = 0, e1 = 0, b15 = 0;
        for (unsigned p = 0; p < 2048; p++) {
            if (!((d[p / 8] >> (p % 8)) & 1u))
                continue;
            xr ^= p;
            e0 ^= !(p & 1u);
            e1 ^= !(p & 2u);
            b15 ^= !(__builtin_popcount((p >> 2) & 0x1FF) & 1);
        }
        // Traced for "abc": the ten set bits XOR to 0x00B, and e0, e1 and b15 have odd counts of
        // 5, 7 and 5. Bits 12, 13 and 15 are then set and the code is 0xB00B. Bit 14 stays 0.
        ASSERT_EQ(NAND_m_Ecc1Calculate(d.data()), xr | e0 << 12 | e1 << 13 | b15 << 15);
    }
}

TEST(HammingPackings, SectorCodesMatchTheirBitTables)
{
    for (const Bytes& d : Inputs(512)) {
        // Pairs (E, O) of address bits 4..7, 8..11, 0..3, complemented.
        uint32_t imx = 0;
        for (unsigned q = 0; q < 3; q++)
            for (unsigned j = 0; j < 4; j++) {
                // The output bytes take address bits 4..7, then 8..11, then 0..3, so q = 2 wraps
                // round to the lowest bits. The fourth byte stays 0.
                const unsigned i = (q == 2 ? 0 : 4 + 4 * q) + j;
                imx = static_cast<uint32_t>(Put(imx, 8 * q + 2 * j, E(d, i) ^ 1));
                imx = static_cast<uint32_t>(Put(imx, 8 * q + 2 * j + 1, O(d, i) ^ 1));
            }
        ASSERT_EQ(make_ecc_512byte(d.data()), imx);
        uint16_t words[256];
        for (unsigned m = 0; m < 256; m++)
            words[m] = static_cast<uint16_t>(d[2 * m] + 256 * d[2 * m + 1]);
        // The word routine must give the code of the byte routine when each word's value has the
        // lower-addressed byte in its low half.
        ASSERT_EQ(make_ecc_256word(words), imx);

        // 512 bytes are 4096 bits, so twelve address bits name each one; e and o gather the twelve
        // parities of either half.
        unsigned e = 0, o = 0;
        for (unsigned i = 0; i < 12; i++) {
            e |= E(d, i) << i;
            o |= O(d, i) << i;
        }
        // Odd parities come first, high byte before low, then the even ones. o >> 8 and e >> 8
        // have four bits, so after the complement the upper halves of those bytes read F. For bit
        // 0, o = 0 and e = 0xFFF give FF FF F0 00.
        ASSERT_EQ(V1(d), (Bytes{static_cast<uint8_t>(~(o >> 8)), static_cast<uint8_t>(~o),
                                static_cast<uint8_t>(~(e >> 8)), static_cast<uint8_t>(~e)}));
        // Neither code here is complemented. The first packs the odd parities in bits 0..11 and
        // the even ones directly above; the second puts the even ones low and the odd ones from
        // bit 16.
        ASSERT_EQ(NANDCalcSwEcc(d.data(), 512), o | e << 12);
        ASSERT_EQ(Mtk1(d), Le(e | static_cast<uint64_t>(o) << 16, 4));

        // Input byte 4k + i is sector byte 4k + 3 - i.
        unsigned le = 0, lo = 0;
        for (unsigned i = 0; i < 12; i++) {
            le |= E(d, i, 3) << i;
            lo |= O(d, i, 3) << i;
        }
        // Odd parities are in the low half and even ones in the high half, the reverse of the code
        // just above, and over the bytes in reversed groups.
        ASSERT_EQ(LexmarkSectorEcc(d.data()), lo | le << 16);

        // LP(2k), LP(2k+1) of byte-address bit k; CP likewise of bit-number
        // bits; S = LP00..LP17 CP0..CP5.
        unsigned S[24];
        for (unsigned k = 0; k < 9; k++) {
            S[2 * k] = E(d, 3 + k);
            S[2 * k + 1] = O(d, 3 + k);
        }
        for (unsigned k = 0; k < 3; k++) {
            S[18 + 2 * k] = E(d, k);
            S[19 + 2 * k] = O(d, k);
        }
        uint64_t plain = 0, w1 = 0, w2 = 0;
        // S is the common order and the word-parallel layouts are rotations of it. For w1, LP00
        // lands at bit 20 and CP0 at bit 14; for w2, at bits 18 and 12.
        for (unsigned j = 0; j < 24; j++) {
            plain = Put(plain, j, S[j] ^ 1);
            w1 = Put(w1, j, S[(j + 4) % 24] ^ 1);
            w2 = Put(w2, j, S[(j + 6) % 24] ^ 1);
        }
        ASSERT_EQ(Fn3(Calculate_ECC, d), Le(plain, 3));
        // The result is read from the shared ecc_gen directly after the call, before another
        // generator can replace it. It must equal Calculate_ECC's code, which ties the two
        // implementations together.
        EccGen3(d.data(), true);
        ASSERT_EQ(Bytes(ecc_gen, ecc_gen + 3), Le(plain, 3));
        // ref::SectorCode returns the code uncomplemented, so its 24 bits are inverted before
        // comparing.
        ASSERT_EQ(Le(ref::SectorCode(d.data()) ^ 0xFFFFFFu, 3), Le(plain, 3));
        ASSERT_EQ(WordParallel(d, 1), Le(w1, 3));
        ASSERT_EQ(WordParallel(d, 2), Le(w2, 3));

        uint64_t dcl = 0;
        // Sixteen pairs fill 32 bits, though 512 bytes use address bits 0..11. In the upper four
        // pairs the Odd parity is 0, stored as 1, and the Even one is the parity of the whole
        // sector.
        for (unsigned i = 0; i < 16; i++) {
            dcl = Put(dcl, 2 * i, E(d, i) ^ 1);
            dcl = Put(dcl, 2 * i + 1, O(d, i) ^ 1);
        }
        ASSERT_EQ(DclEccGenerate(d.data(), 512), dcl);
    }
}

TEST(HammingPackings, WordCodesGiveTheSameCodeForTheSameDeviceData)
{
    for (const Bytes& d : Inputs(512)) {
        // The device data as 256 words, low byte first; the 16-bit buffer
        // holds each word high byte first.
        Bytes swapped(512);
        for (unsigned k = 0; k < 256; k++) {
            swapped[2 * k] = d[2 * k + 1];
            swapped[2 * k + 1] = d[2 * k];
        }
        // Two lanes of 8-bit values x[k]: lane L position p = word bit
        // 2p + L; CP over p, LP over k.
        Bytes want(6, 0);
        // The first index is the lane, the second the address bit; the names ending in E count
        // bits with that address bit clear, those in O bits with it set.
        unsigned cpE[2][3] = {}, cpO[2][3] = {}, lpE[2][8] = {}, lpO[2][8] = {};
        for (unsigned k = 0; k < 256; k++) {
            // The value is built from the device order, low byte first, so the reference does not
            // depend on how either buffer holds it.
            const unsigned w = d[2 * k] | d[2 * k + 1] << 8;
            for (unsigned L = 0; L < 2; L++) {
                unsigned r = 0;
                for (unsigned p = 0; p < 8; p++) {
                    // Lane 0 takes the even bits of the word and lane 1 the odd ones, each seen as
                    // an 8-bit value with p as bit number.
                    const unsigned bit = (w >> (2 * p + L)) & 1u;
                    r ^= bit;
                    for (unsigned n = 0; n < 3; n++)
                        ((p >> n) & 1u ? cpO : cpE)[L][n] ^= bit;
                }
                // r is the parity of the lane's eight bits in this word, so it goes once into one
                // line parity per bit of the word index.
                for (unsigned m = 0; m < 8; m++)
                    ((k >> m) & 1u ? lpO : lpE)[L][m] ^= r;
            }
        }
        // The output bits in table order: primed (clear) then plain (set).
        std::vector<unsigned> seq;
        // The two lanes alternate bit by bit within each group. The groups take 6 + 16 + 6 + 16 =
        // 44 bits, so the top four bits of the sixth byte stay 0.
        for (unsigned n = 0; n < 3; n++)
            seq.push_back(cpE[0][n]), seq.push_back(cpE[1][n]);
        for (unsigned m = 0; m < 8; m++)
            seq.push_back(lpE[0][m]), seq.push_back(lpE[1][m]);
        for (unsigned n = 0; n < 3; n++)
            seq.push_back(cpO[0][n]), seq.push_back(cpO[1][n]);
        for (unsigned m = 0; m < 8; m++)
            seq.push_back(lpO[0][m]), seq.push_back(lpO[1][m]);
        for (unsigned j = 0; j < seq.size(); j++)
            want[j / 8] = static_cast<uint8_t>(want[j / 8] | (seq[j] << (j % 8)));
        // Both widths must meet the same expected code: d as bytes and swapped as high-first words
        // describe the same device data.
        ASSERT_EQ(Monahans(d, 1), want);
        ASSERT_EQ(Monahans(swapped, 2), want);

        // Address 16k + bit of the word.
        Bytes h(3, 0);
        // The first byte has the parities with address bits 0..7 clear and the second those with
        // them set. The third joins bits 8..11 of both, clear ones in its low half. Data bit 0
        // thus gives FF 00 0F.
        for (unsigned i = 0; i < 8; i++) {
            h[0] = static_cast<uint8_t>(h[0] | (E(d, i) << i));
            h[1] = static_cast<uint8_t>(h[1] | (O(d, i) << i));
        }
        for (unsigned j = 0; j < 4; j++)
            h[2] = static_cast<uint8_t>(h[2] | (E(d, 8 + j) << j) | (O(d, 8 + j) << (4 + j)));
        ASSERT_EQ(Hamming3(d, 1), h);
        ASSERT_EQ(Hamming3(swapped, 2), h);
    }
}

TEST(HammingPackings, ChunkAndSpareCodesMatchTheirBitTables)
{
    for (const Bytes& d : Inputs(256)) {
        unsigned e1 = 0, e2 = 0;
        // 256 bytes are 2048 bits, or eleven address bits. The odd parities start at bit 0 and the
        // even ones at bit 16, so data bit 0 reads 00 00 FF 07.
        for (unsigned i = 0; i < 11; i++) {
            e1 |= O(d, i) << i;
            e2 |= E(d, i) << i;
        }
        ASSERT_EQ(Chunk(d), Le(e1 | static_cast<uint64_t>(e2) << 16, 4));

        // Parities are stored complemented and the places without one stay 0: bit 7 of the first
        // byte and bit 3 of the second. Zero data therefore gives 7F F7 FF, not three bytes of FF.
        Bytes m(3, 0);
        for (unsigned k = 0; k < 7; k++)
            m[0] = static_cast<uint8_t>(m[0] | ((E(d, 4 + k) ^ 1) << k));
        for (unsigned k = 0; k < 3; k++)
            m[1] = static_cast<uint8_t>(m[1] | ((O(d, 8 + k) ^ 1) << k) | ((E(d, k) ^ 1) << (4 + k)));
        m[1] = static_cast<uint8_t>(m[1] | ((E(d, 3) ^ 1) << 7));
        for (unsigned k = 0; k < 8; k++)
            m[2] = static_cast<uint8_t>(m[2] | ((O(d, k) ^ 1) << k));
        ASSERT_EQ(Mtk2(d), m);
    }
    for (const Bytes& d : Inputs(8)) {
        Bytes m(2, 0);
        // Eight bytes need six address bits, yet seven pairs are stored. In the seventh the Odd
        // parity is 0 and the Even one covers the whole input: for the last bit alone that makes
        // 3F 40.
        for (unsigned k = 0; k < 7; k++) {
            m[0] = static_cast<uint8_t>(m[0] | ((E(d, k) ^ 1) << k));
            m[1] = static_cast<uint8_t>(m[1] | ((O(d, k) ^ 1) << k));
        }
        ASSERT_EQ(Mtk8(d), m);
    }
    for (const Bytes& d : Inputs(3)) {
        // 24 data bits need five address bits. The pair of address bit 4 is stored first, then
        // those of bits 0..3, ten bits in all.
        static const unsigned kOrder[5] = {4, 0, 1, 2, 3};
        unsigned v = 0;
        for (unsigned j = 0; j < 5; j++)
            v |= (E(d, kOrder[j]) ^ 1) << (2 * j) | (O(d, kOrder[j]) ^ 1) << (2 * j + 1);
        ASSERT_EQ(make_ecc_3byte(d.data()), v);
    }
}

TEST(HammingPackings, SectorCheckByteRunsOverTheReversedGroups)
{
    // Both results start with values other than the expected ones, so a call that wrote nothing
    // would fail.
    uint32_t e = 1;
    uint8_t q = 0;
    GenerateECCandCRC_512(Bytes(512, 0).data(), &e, &q);
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(q, 0x68);
    // The check byte of a sector is that of its reversed groups: sector
    // byte 3 is the first byte the check sees.
    Bytes d(512, 0);
    // Sector byte 3 is input byte 0 after the reversal, so both buffers present 0x80 as the first
    // byte of the check.
    d[3] = 0x80;
    Bytes first(512, 0);
    first[0] = 0x80;
    GenerateECCandCRC_512(d.data(), &e, &q);
    EXPECT_EQ(q, static_cast<uint8_t>(kCrc16LexmarkQ.Compute(first.data(), 512)));
    EXPECT_EQ(e, LexmarkSectorEcc(d.data()));
    // Bit 7 of input byte 0 has address 7: Odd parities 0..2 give 0x007, and Even parities 3..11
    // give 0xFF8 in the high half.
    EXPECT_EQ(e, 0x0007u | 0x0FF8u << 16);
}

TEST(HammingPackings, LargeBlockChunksGoToTheirSpareOffsets)
{
    Bytes main = Random(2048, 99);
    // The fill pattern makes a write outside the code places visible.
    Bytes spare(64, 0x5A);
    UpdateECCLargeBlk(main.data(), spare.data());
    // Each 16-byte part of the spare area holds two codes, at its offsets 8 and 12; chunk j goes
    // to off[j].
    const unsigned off[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    // Putting the pattern back over the eight codes must restore the whole fill, which proves that
    // no other spare byte changed.
    Bytes untouched = spare;
    for (unsigned j = 0; j < 8; j++) {
        Bytes chunk(main.begin() + 256 * j, main.begin() + 256 * (j + 1));
        EXPECT_EQ(Bytes(spare.begin() + off[j], spare.begin() + off[j] + 4), Chunk(chunk)) << j;
        for (unsigned i = 0; i < 4; i++)
            untouched[off[j] + i] = 0x5A;
    }
    EXPECT_EQ(untouched, Bytes(64, 0x5A));
}

TEST(HammingPackings, FragmentChecksumAndTableCodes)
{
    for (const Bytes& d : Inputs(528)) {
        // B is the XOR of the indices of the bytes with odd parity, so a single flipped bit
        // changes B by its byte's index. x is the XOR of the bytes and tells the column.
        unsigned B = 0;
        uint8_t x = 0;
        for (unsigned i = 0; i < 528; i++) {
            x ^= d[i];
            if (__builtin_popcount(d[i]) & 1)
                B ^= i;
        }
        auto bit = [&](unsigned n) { return (x >> n) & 1u; };
        // The four checks give each column its own nonzero nibble, from column 0 up D, 7, C, A, 6,
        // 9, 5, 3. A single flipped bit is thus named by the nibble, and its byte by B above it.
        const unsigned c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
        const unsigned c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
        const unsigned c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
        const unsigned c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
        ASSERT_EQ(mphalnand_ECCCalculate(d.data(), 528), c0 | c1 << 1 | c2 << 2 | c3 << 3 | B << 4);
    }
    // The table code: accumulators per index bit, parity, bit-reversed bytes.
    for (size_t n : {size_t(4), size_t(64), size_t(128)})
        for (const Bytes& d : Inputs(n)) {
            // Four bytes have two index bits. The longer inputs use seven accumulator pairs; at 64
            // bytes index bit 6 is clear throughout, so set[6] stays 0 and clr[6] equals X.
            const unsigned kmax = n <= 4 ? 2 : 7;
            uint8_t set[7] = {}, clr[7] = {}, X = 0;
            for (unsigned i = 0; i < n; i++) {
                X ^= d[i];
                // Whole bytes are XORed into the accumulators and reduced to a parity afterwards,
                // which gives the same line parity as counting single bits.
                for (unsigned k = 0; k < kmax; k++)
                    ((i >> k) & 1u ? set : clr)[k] ^= d[i];
            }
            auto par = [](uint8_t v) { return static_cast<unsigned>(__builtin_popcount(v) & 1); };
            auto rev = [](unsigned v) {
                unsigned r = 0;
                for (unsigned b = 0; b < 8; b++)
                    r |= ((v >> b) & 1u) << (7 - b);
                return r;
            };
            unsigned L = 0, H = 0;
            for (unsigned k = 0; k < kmax; k++) {
                // The parity of the bytes with index bit k clear takes the upper place of the
                // pair. Pairs run from the top of L downwards, and from k = 4 on from the top of
                // H.
                const unsigned pair = par(clr[k]) << 1 | par(set[k]);
                if (k < 4)
                    L |= pair << (6 - 2 * k);
                else
                    H |= pair << (6 - 2 * (k - 4));
            }
            auto xb = [&](unsigned a, unsigned b, unsigned c, unsigned e) {
                return ((X >> a) ^ (X >> b) ^ (X >> c) ^ (X >> e)) & 1u;
            };
            // Six column parities in bits 7..2: bit numbers even and odd, then split by bit 1 and
            // by bit 2. Bits 1 and 0 stay 0.
            const unsigned CB = xb(0, 2, 4, 6) << 7 | xb(1, 3, 5, 7) << 6 | xb(0, 1, 4, 5) << 5 |
                                xb(2, 3, 6, 7) << 4 | xb(0, 1, 2, 3) << 3 | xb(4, 5, 6, 7) << 2;
            // Reversing each byte moves the pair of k = 0 from bits 7 and 6 to bits 0 and 1, so
            // the stored code has the lowest index bit at the bottom.
            ASSERT_EQ(tools_calculate_ecc(d.data(), n), rev(CB) << 16 | rev(H) << 8 | rev(L)) << n;
            if (n <= 4) {
                // With two pairs just bits 0..3 of the low byte are in use, so bits 4..15 must be
                // 0.
                ASSERT_EQ(tools_calculate_ecc(d.data(), n) & 0xFFF0u, 0u);
            }
        }
}

TEST(HammingPackings, HccWordIsTheXorOfTheScaledBitNumbers)
{
    // 2050 adds two bytes after the last whole word; n / 4 leaves them out of the reference.
    for (size_t n : {size_t(64), size_t(2048), size_t(2050)}) {
        Bytes d = Random(n, static_cast<uint32_t>(n));
        uint32_t want = 0;
        for (size_t w = 0; w < n / 4; w++) {
            // The top byte is widened before the shift, because a promoted int could not hold a
            // set bit 31.
            const uint32_t word = d[4 * w] | d[4 * w + 1] << 8 | d[4 * w + 2] << 16 | static_cast<uint32_t>(d[4 * w + 3]) << 24;
            // For bit number m, 0xFFFF * (m + 1) has m in its upper half and the complement of m
            // in its lower half. Bit 0 gives 0x0000FFFF, bit 1 gives 0x0001FFFE. The upper half of
            // the XOR is then the XOR of the bit numbers.
            for (unsigned i = 0; i < 32; i++)
                if ((word >> i) & 1u)
                    want ^= 0xFFFFu * static_cast<uint32_t>(32 * w + i + 1);
        }
        EXPECT_EQ(CalculateECC_SpareArea(d.data(), n), want) << n;
    }
    // The bytes past the last whole word do not count.
    Bytes d(66, 0);
    d[64] = 0xFF;
    d[65] = 0xFF;
    EXPECT_EQ(CalculateECC_SpareArea(d.data(), 66), 0u);
}

TEST(HammingPackings, SpareCodeMasksAndZeroCount)
{
    std::mt19937 rng(6);
    // One row per spare byte 0..3 and one mask per bit. The 32 masks XOR to 0, which is why six
    // bytes of FF give FF FF again.
    static const uint16_t kMask[4][8] = {
        {0x0723, 0x1323, 0x2323, 0x3123, 0x2523, 0x2923, 0x0E23, 0x1623},
        {0x2623, 0x1A23, 0x1923, 0x3823, 0x3223, 0x1C23, 0x0D23, 0x2C23},
        {0x0713, 0x1313, 0x2313, 0x3113, 0x2513, 0x2913, 0x0E13, 0x1613},
        {0x2613, 0x1A13, 0x1913, 0x3813, 0x3213, 0x1C13, 0x0D13, 0x2C13},
    };
    for (int round = 0; round < 20; round++) {
        Bytes s(6);
        for (uint8_t& v : s)
            v = static_cast<uint8_t>(rng());
        unsigned v = 0xFFFF;
        unsigned zeros = 0;
        for (unsigned b = 0; b < 6; b++)
            for (unsigned i = 0; i < 8; i++) {
                // Bytes 4 and 5 have no masks; they count in the number of zero bits alone.
                if (b < 4 && ((s[b] >> i) & 1u))
                    v ^= kMask[b][i];
                zeros += !((s[b] >> i) & 1u);
            }
        // The mask code is stored high byte first and the zero count, from 0 to 48, follows as the
        // third byte.
        ASSERT_EQ(SpareGen(s), (Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), static_cast<uint8_t>(zeros)}));
    }
}

TEST(HammingPackings, DatalightAndSoftwareCodesOverOtherLengths)
{
    // 16 bytes use seven address bits and 2048 bytes use fourteen, so both lengths leave some of
    // the sixteen Datalight pairs above the highest address bit.
    for (size_t n : {size_t(16), size_t(2048)})
        for (const Bytes& d : Inputs(n)) {
            uint64_t dcl = 0;
            unsigned e = 0, o = 0;
            for (unsigned i = 0; i < 16; i++) {
                dcl = Put(dcl, 2 * i, E(d, i) ^ 1);
                dcl = Put(dcl, 2 * i + 1, O(d, i) ^ 1);
            }
            // The software code keeps twelve pairs at either length: address bits 12 and 13 of a
            // 2048-byte input have no pair of their own in it.
            for (unsigned i = 0; i < 12; i++) {
                e |= E(d, i) << i;
                o |= O(d, i) << i;
            }
            ASSERT_EQ(DclEccGenerate(d.data(), n), dcl) << n;
            ASSERT_EQ(NANDCalcSwEcc(d.data(), n), o | e << 12) << n;
        }
}

}  // namespace
