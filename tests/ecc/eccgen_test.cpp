// The shared ECC generators, against hand-worked vectors and a reference
// written here from the code's definition, bit by bit.
#include <gtest/gtest.h>

#include <random>
#include <string.h>
#include <vector>

#include "EccGen.h"

namespace {

// Holds sectors and codes alike; comparing two vectors also compares their lengths, and gtest
// prints the bytes on a mismatch.
typedef std::vector<uint8_t> Bytes;

// The reference: the line parities LP0..LP17 and column parities CP0..CP5
// of 512 bytes, each data bit visited once; byte A counts at A ^ addr_xor.
Bytes Reference(const uint8_t* data, unsigned addr_xor)
{
    // Parities come in pairs: index 2k collects the data bits whose address bit k is clear, 2k + 1
    // those where it is set.
    int lp[18] = {0};
    int cp[6] = {0};
    for (unsigned a = 0; a < 512; a++) {
        // With addr_xor 3 the bytes of each four-byte group count in reverse: byte 0 as 3, byte 1
        // as 2. With 0 the order is unchanged.
        unsigned addr = a ^ addr_xor;
        for (unsigned b = 0; b < 8; b++) {
            int bit = (data[a] >> b) & 1;
            for (unsigned k = 0; k < 9; k++)
                lp[2 * k + ((addr >> k) & 1)] ^= bit;
            for (unsigned j = 0; j < 3; j++)
                cp[2 * j + ((b >> j) & 1)] ^= bit;
        }
    }
    Bytes out(3, 0);
    // LP0..LP7 fill the first byte and LP8..LP15 the second. LP16 and LP17 take bits 0 and 1 of
    // the third, with CP0..CP5 above them.
    for (int i = 0; i < 8; i++) {
        out[0] = static_cast<uint8_t>(out[0] | (lp[i] << i));
        out[1] = static_cast<uint8_t>(out[1] | (lp[8 + i] << i));
    }
    out[2] = static_cast<uint8_t>(lp[16] | (lp[17] << 1));
    for (int j = 0; j < 6; j++)
        out[2] = static_cast<uint8_t>(out[2] | (cp[j] << (2 + j)));
    return out;
}

Bytes Gen3(const uint8_t* data, bool invert)
{
    // The code is left in the shared array ecc_gen, so it is copied out here before another
    // generator call can overwrite it.
    EccGen3(data, invert);
    return Bytes(ecc_gen, ecc_gen + 3);
}

Bytes Make512(Bytes data)
{
    // The sector came in by value, so the non-const pointer reaches a private copy and the
    // caller's data stays as it was.
    make_ecc_512(data.data());
    return Bytes(ecc_gen, ecc_gen + 3);
}

Bytes SingleBit(unsigned byte, unsigned bit)
{
    Bytes d(512, 0);
    d[byte] = static_cast<uint8_t>(1u << bit);
    return d;
}

TEST(EccGen3, HandWorkedVectors)
{
    Bytes abc(512, 0);
    // 'a' and 'b' have three ones each and 'c' has four, so bytes 0 and 1 alone move line
    // parities: LP0 and LP1 give 0x03, and the other pairs cancel. The column XOR is 0x60, bits 5
    // and 6, which sets CP0..CP3 and gives 0x3C.
    memcpy(abc.data(), "abc", 3);
    struct Case {
        const char* what;
        Bytes data;
        Bytes code;
    } cases[] = {
        {"all zeros", Bytes(512, 0x00), {0x00, 0x00, 0x00}},
        {"all ones", Bytes(512, 0xFF), {0x00, 0x00, 0x00}},
        {"abc then zeros", abc, {0x03, 0x00, 0x3C}},
        {"byte 0 bit 0", SingleBit(0, 0), {0x55, 0x55, 0x55}},
        {"byte 0 bit 7", SingleBit(0, 7), {0x55, 0x55, 0xA9}},
        {"byte 1 bit 0", SingleBit(1, 0), {0x56, 0x55, 0x55}},
        {"byte 256 bit 0", SingleBit(256, 0), {0x55, 0x55, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Gen3(c.data.data(), false), c.code);
        // ~ works on a promoted int, so the cast cuts the result back to a byte; without it the
        // braces would reject the narrowing.
        Bytes inv = {static_cast<uint8_t>(~c.code[0]), static_cast<uint8_t>(~c.code[1]),
                     static_cast<uint8_t>(~c.code[2])};
        EXPECT_EQ(Gen3(c.data.data(), true), inv);
        // The hand-worked codes also check the reference itself, which the random test below
        // relies on.
        EXPECT_EQ(Reference(c.data.data(), 0), c.code);
    }
}

TEST(EccGen3, MatchesTheReferenceOnRandomSectors)
{
    // The fixed seed makes a failing round repeat with the same data.
    std::mt19937 rng(512);
    for (int round = 0; round < 32; round++) {
        Bytes d(512);
        for (uint8_t& v : d)
            v = static_cast<uint8_t>(rng());
        ASSERT_EQ(Gen3(d.data(), false), Reference(d.data(), 0)) << "round " << round;
        // make_ecc_512 must equal the plain code with the bytes of each word reversed, hence the
        // XOR of 3.
        ASSERT_EQ(Make512(d), Reference(d.data(), 3)) << "round " << round;
        Bytes inv = Gen3(d.data(), true);
        Bytes plain = Gen3(d.data(), false);
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(inv[i], static_cast<uint8_t>(~plain[i]));
    }
}

// A single flipped bit changes exactly one parity of every pair; the odd
// parities that changed spell the byte address and the bit number.
TEST(EccGen3, EverySingleBitErrorIsLocatedByTheSyndrome)
{
    std::mt19937 rng(4096);
    Bytes d(512);
    for (uint8_t& v : d)
        v = static_cast<uint8_t>(rng());
    Bytes good = Gen3(d.data(), false);
    // As one 24-bit value, line pair k sits at bits 2k and 2k + 1, and column pair j at 18 + 2j
    // and 19 + 2j.
    uint32_t good24 = good[0] | (good[1] << 8) | (good[2] << 16);
    for (unsigned a = 0; a < 512; a++) {
        for (unsigned b = 0; b < 8; b++) {
            d[a] ^= static_cast<uint8_t>(1u << b);
            Bytes bad = Gen3(d.data(), false);
            // The flip is undone at once, so each pass starts again from the data that good24
            // describes.
            d[a] ^= static_cast<uint8_t>(1u << b);
            // The code is linear, so the XOR of two codes is the code of the flipped bit alone.
            // For byte 1 bit 0 it is 0x555556.
            uint32_t syn = good24 ^ (bad[0] | (bad[1] << 8) | (bad[2] << 16));
            unsigned addr = 0;
            for (unsigned k = 0; k < 9; k++) {
                // 1 means the address bit is clear and 2 that it is set, so pair >> 1 is the
                // address bit. In 0x555556 pair 0 is 2 and the others are 1, which spells byte 1,
                // bit 0.
                unsigned pair = (syn >> (2 * k)) & 3;
                ASSERT_TRUE(pair == 1 || pair == 2) << a << "." << b;
                addr |= (pair >> 1) << k;
            }
            unsigned bit = 0;
            for (unsigned j = 0; j < 3; j++) {
                unsigned pair = (syn >> (18 + 2 * j)) & 3;
                ASSERT_TRUE(pair == 1 || pair == 2) << a << "." << b;
                bit |= (pair >> 1) << j;
            }
            ASSERT_EQ(addr, a);
            ASSERT_EQ(bit, b);
        }
    }
    // Two flipped bits never look like one.
    for (int round = 0; round < 200; round++) {
        unsigned p = rng() % 4096;
        unsigned q = rng() % 4096;
        // Two flips of the same bit would cancel and leave no error to test.
        if (p == q)
            continue;
        d[p / 8] ^= static_cast<uint8_t>(1u << (p % 8));
        d[q / 8] ^= static_cast<uint8_t>(1u << (q % 8));
        Bytes bad = Gen3(d.data(), false);
        d[p / 8] ^= static_cast<uint8_t>(1u << (p % 8));
        d[q / 8] ^= static_cast<uint8_t>(1u << (q % 8));
        uint32_t syn = good24 ^ (bad[0] | (bad[1] << 8) | (bad[2] << 16));
        // Where the two positions agree in an address bit, the flips hit the same parity and the
        // pair reads 0; where they differ, both parities change and it reads 3. Neither is a
        // single-bit pattern.
        bool single = true;
        for (unsigned k = 0; k < 12; k++) {
            unsigned pair = (syn >> (2 * k)) & 3;
            single = single && (pair == 1 || pair == 2);
        }
        ASSERT_FALSE(single) << p << " " << q;
    }
}

TEST(MakeEcc512, CountsTheBytesOfEachWordInReverse)
{
    // Byte 0 counts as byte 3, so LP1 and LP3 are set in place of LP0 and LP2: 0x55 becomes 0x5A.
    EXPECT_EQ(Make512(SingleBit(0, 0)), (Bytes{0x5A, 0x55, 0x55}));
    // Byte 3 counts as byte 0.
    EXPECT_EQ(Make512(SingleBit(3, 0)), (Bytes{0x55, 0x55, 0x55}));
    EXPECT_EQ(Make512(SingleBit(257, 7)), Reference(SingleBit(257, 7).data(), 3));
}

TEST(EccGenS, WritesTheComplementedCodeToTheCallersBytes)
{
    Bytes abc(512, 0);
    memcpy(abc.data(), "abc", 3);
    // Marker values show that EccGen_S leaves the shared array alone; the expected output is the
    // complement of 03 00 3C.
    ecc_gen[0] = 0x11;
    ecc_gen[1] = 0x22;
    ecc_gen[2] = 0x33;
    uint8_t out[3];
    EccGen_S(abc.data(), out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xFC, 0xFF, 0xC3}));
    EXPECT_EQ(Bytes(ecc_gen, ecc_gen + 3), (Bytes{0x11, 0x22, 0x33}));
}

TEST(StreamSplit, OddBitsToTheFirstStreamEvenBitsToTheSecond)
{
    uint16_t words[256];
    // Filling the words through a byte pointer fixes their order in memory whatever the host's
    // byte order.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words);
    memset(words, 0, sizeof(words));
    // Word 0 held as AA 55: exchanged 0x55AA; word 1 held as 80 01: 0x0180.
    bytes[0] = 0xAA;
    bytes[1] = 0x55;
    bytes[2] = 0x80;
    bytes[3] = 0x01;
    uint8_t first[256];
    uint8_t second[256];
    stream_split(words, first, second);
    // In 0x55AA the odd bits 15, 13, 11, 9 are 0 and 7, 5, 3, 1 are 1, giving 0x0F; the even bits
    // are the opposite.
    EXPECT_EQ(first[0], 0x0F);
    EXPECT_EQ(second[0], 0xF0);
    // 0x0180: bit 8 is even (14, 12, 10, 8 are bits 7..4 of the second),
    // bit 7 odd (15, 13, 11, 9, 7 are bits 7..3 of the first).
    EXPECT_EQ(first[1], 0x08);
    EXPECT_EQ(second[1], 0x10);
    EXPECT_EQ(first[2], 0);
    EXPECT_EQ(second[2], 0);
}

TEST(YaffsEcc, InterleavesTheCodesOfTwoStreams)
{
    uint8_t first[256];
    uint8_t second[256];
    memset(first, 0, sizeof(first));
    memset(second, 0, sizeof(second));
    uint8_t out[16];
    yaffs_ECCCalculate(first, second, out);
    // Zero streams: each code is 00 00 03 (the two unused bits set).
    const uint8_t zero[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(out, out + 16), Bytes(zero, zero + 16));
    // Bit 0 of byte 0 in the first stream: its code is 55 55 57, in the odd
    // bit positions; the second stream's 00 00 03 in the even ones.
    first[0] = 0x01;
    // Each code byte pair spreads over two output bytes from offset 8, low half first. 0x57 in the
    // odd places and 0x03 in the even ones make 0x222F, stored as 2F 22.
    yaffs_ECCCalculate(first, second, out);
    EXPECT_EQ(Bytes(out + 8, out + 14), (Bytes{0x22, 0x22, 0x22, 0x22, 0x2F, 0x22}));

    uint16_t words[256];
    memset(words, 0, sizeof(words));
    // A zero buffer of 256 words splits into two zero streams, so the result must equal the direct
    // call's.
    EccGen_IMI6B(words, out);
    EXPECT_EQ(Bytes(out, out + 16), Bytes(zero, zero + 16));
}

}  // namespace
