// The MediaTek spare-area codes and where the built pages carry them: the
// worked vectors, a bitwise reference on random data, the bits without a
// parity, and the placement on this part's x16 page and on a byte-wide page
// of 2048 + 64 bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Hamming.h"
#include "MtkEccReference.h"
#include "mtk/MtkSpare.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Filled(size_t n, uint8_t v) { return Bytes(n, v); }
// With one bit set, each parity group that covers this bit turns odd and the others stay even, so
// the code shows the bit's position directly.
Bytes OneBit(size_t n, size_t byte, int bit)
{
    Bytes d(n, 0);
    d[byte] = static_cast<uint8_t>(1u << bit);
    return d;
}

// The size of the data picks the routine: 512 bytes the v1 code of four bytes, 256 the v2 code of
// three, and anything else the v2 code of two bytes over eight. The output starts as 0xAA so that
// a byte the routine leaves unwritten does not pass for a zero. The v2 routines take the output
// first.
Bytes Code(const Bytes& d)
{
    Bytes out;
    if (d.size() == 512) {
        out.assign(4, 0xAA);
        GetECCVal(d.data(), out.data());
    } else if (d.size() == 256) {
        out.assign(3, 0xAA);
        make_ecc_256_ECC2(out.data(), d.data());
    } else {
        out.assign(2, 0xAA);
        make_ecc_8_ECC2(out.data(), d.data());
    }
    return out;
}

TEST(MtkEcc, WorkedVectors)
{
    // All zeros and all ones give the same code, as each parity group has an even number of bits.
    // 512 bytes hold 2^12 bits, so v1 has two groups of 12 parities: bit 0 of byte 0 sets the
    // first (FF 0F), the very last bit the second. The v2 codes are stored inverted, hence 7F F7
    // FF for data without an odd group.
    struct Case {
        const char* what;
        Bytes data;
        Bytes code;
    } cases[] = {
        {"v1 512 x 00", Filled(512, 0x00), {0x00, 0x00, 0x00, 0x00}},
        {"v1 512 x FF", Filled(512, 0xFF), {0x00, 0x00, 0x00, 0x00}},
        {"v1 bit 0 of byte 0", OneBit(512, 0, 0), {0xFF, 0x0F, 0x00, 0x00}},
        {"v1 bit 7 of byte 511", OneBit(512, 511, 7), {0x00, 0x00, 0xFF, 0x0F}},
        {"v2 256 x 00", Filled(256, 0x00), {0x7F, 0xF7, 0xFF}},
        {"v2 256 x FF", Filled(256, 0xFF), {0x7F, 0xF7, 0xFF}},
        {"v2 bit 0 of byte 0", OneBit(256, 0, 0), {0x00, 0x07, 0xFF}},
        {"v2 bit 7 of byte 255", OneBit(256, 255, 7), {0x7F, 0xF0, 0x00}},
        {"v2 8 x 00", Filled(8, 0x00), {0x7F, 0x7F}},
        {"v2 8 x FF", Filled(8, 0xFF), {0x7F, 0x7F}},
        {"v2 8, bit 7 of byte 7", OneBit(8, 7, 7), {0x3F, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Code(c.data), c.code);
    }
}

TEST(MtkEcc, RandomDataMatchesTheBitwiseReferenceAndLeavesTheFreeBitsClear)
{
    // The sequence of mt19937 is fixed by the C++ standard, so a failing round can be repeated
    // anywhere from the seed and the round number in the trace.
    std::mt19937 rng(2101);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE("seed 2101, round " + std::to_string(round));
        Bytes d(512);
        for (uint8_t& b : d)
            b = static_cast<uint8_t>(rng());
        std::array<uint8_t, 4> r1 = mtkref::V1(d.data());
        Bytes v1 = Code(d);
        EXPECT_EQ(v1, Bytes(r1.begin(), r1.end()));
        // Twelve parities fill one byte and the low half of the next; the high half has to stay
        // clear in both pairs.
        EXPECT_EQ(v1[1] & 0xF0, 0);
        EXPECT_EQ(v1[3] & 0xF0, 0);

        Bytes half(d.begin(), d.begin() + 256);
        std::array<uint8_t, 3> r2 = mtkref::V2of256(half.data());
        Bytes v2 = Code(half);
        EXPECT_EQ(v2, Bytes(r2.begin(), r2.end()));
        // 256 bytes hold 2^11 bits and need 22 parities out of 24 stored bits. The two spare ones,
        // bit 7 of byte 0 and bit 3 of byte 1, read 0 although the rest is inverted.
        EXPECT_EQ(v2[0] & 0x80, 0);
        EXPECT_EQ(v2[1] & 0x08, 0);

        Bytes eight(d.begin(), d.begin() + 8);
        std::array<uint8_t, 2> r3 = mtkref::V2of8(eight.data());
        Bytes v3 = Code(eight);
        EXPECT_EQ(v3, Bytes(r3.begin(), r3.end()));
        EXPECT_EQ(v3[0] & 0x80, 0);
        EXPECT_EQ(v3[1] & 0xC0, 0x40);   // LPo(3) covers no byte: stored 1
    }
}

// A main area whose sectors have known codes: sector 0 all zero but bit 0 of
// byte 0; sector 1 zero; sector 2 zero but bit 7 of its byte 511; sector 3
// all FF.
Bytes KnownMain(size_t bytes)
{
    Bytes m(bytes, 0x00);
    m[0] = 0x01;
    if (bytes >= 2048) {
        m[1024 + 511] = 0x80;
        for (size_t i = 1536; i < 2048; i++)
            m[i] = 0xFF;
    }
    return m;
}

// A spare of known bytes: byte i = 0x20 + i.
Bytes KnownSpare(size_t bytes)
{
    // The bytes run from 0x20 to 0x5F over 64 bytes and are all different, so a field written at a
    // wrong place, or a byte touched by mistake, shows up in the comparison.
    Bytes s(bytes);
    for (size_t i = 0; i < bytes; i++)
        s[i] = static_cast<uint8_t>(0x20 + i);
    return s;
}

// Writes without a bounds check: at plus the length of v must stay within s.
void Put(Bytes& s, size_t at, const Bytes& v)
{
    for (size_t i = 0; i < v.size(); i++)
        s[at + i] = v[i];
}

// The 16-bit little-endian sum of spare words 0 .. words - 2, by hand.
uint16_t SpareSum(const Bytes& s)
{
    // The last word is left out by the loop condition. With 64 spare bytes the words 0..30 count,
    // that is bytes 0..61. The 32-bit total cannot overflow with so few words and is cut to 16
    // bits at the end.
    uint32_t sum = 0;
    for (size_t j = 0; j + 1 < s.size() / 2; j++)
        sum += s[2 * j] | (s[2 * j + 1] << 8);
    return static_cast<uint16_t>(sum);
}

TEST(MtkSpare, PlacementOnTheX16PageAndOnA2048ByteByteWidePage)
{
    const Bytes s0v1 = {0xFF, 0x0F, 0x00, 0x00}, zv1 = {0x00, 0x00, 0x00, 0x00}, s2v1 = {0x00, 0x00, 0xFF, 0x0F};
    const Bytes s0v2 = {0x00, 0x07, 0xFF, 0x7F, 0xF7, 0xFF}, zv2 = {0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF};
    const Bytes s2v2 = {0x7F, 0xF7, 0xFF, 0x7F, 0xF0, 0x00};
    struct Case {
        const char* what;
        MtkPageForm form;
        int generation;
        bool region;   // region page (v1) / with spare ECC (v2)
    } cases[] = {
        {"x16 1024 words: ordinary v1", {1024, 32, 2}, 1, false}, {"x16 1024 words: region v1", {1024, 32, 2}, 1, true},
        {"x16 1024 words: ordinary v2", {1024, 32, 2}, 2, false}, {"x16 1024 words: region v2", {1024, 32, 2}, 2, true},
        {"x8 2048 + 64: ordinary v1", {2048, 64, 1}, 1, false},   {"x8 2048 + 64: region v1", {2048, 64, 1}, 1, true},
        {"x8 2048 + 64: ordinary v2", {2048, 64, 1}, 2, false},   {"x8 2048 + 64: region v2", {2048, 64, 1}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both page forms have 2048 main bytes and 64 spare bytes, so the same data serves each
        // case; only the placement differs.
        Bytes main = KnownMain(c.form.MainBytes());
        Bytes spare = KnownSpare(c.form.SpareBytes());
        Bytes want = spare;
        const bool large = c.form.main_words == 2048;
        if (c.generation == 1) {
            // A region page gets the value 13 as a little-endian word and no checksum. The wide
            // spare has codes for sectors 0 and 1, the x16 page for sector 0 alone.
            if (c.region) {
                if (large) {
                    Put(want, 8, s0v1);
                    Put(want, 24, zv1);
                    Put(want, 4, {0x0D, 0x00, 0x00, 0x00});
                } else {
                    Put(want, 4, s0v1);   // spare 0..1: the part's bad-block mark
                    Put(want, 12, {0x0D, 0x00, 0x00, 0x00});
                }
            } else {
                if (large) {
                    Put(want, 44, s0v1);
                    Put(want, 48, zv1);
                    Put(want, 52, s2v1);
                    Put(want, 56, zv1);
                } else {
                    Put(want, 8, s0v1);
                }
                // The ECC bytes are already in `want`, as the sum covers them. On the x16 page the
                // sum goes to bytes 30..31, inside the summed range, so their old content counts
                // too; at 62..63 it lies outside.
                uint16_t sum = SpareSum(want);
                size_t at = large ? 62 : 30;   // spare words - 2
                Put(want, at, {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)});
            }
            SetSpareAreaValues(c.form, main.data(), spare.data(), c.region, 13);
        } else {
            const Bytes* sector[4] = {&s0v2, &zv2, &s2v2, &zv2};
            // A v2 sector code is two three-byte codes, one for each 256-byte half, so sector 2,
            // with its bit in the last byte, has 7F F0 00 in the second half. With spare ECC, two
            // more bytes at base + 6 cover the eight spare bytes before the code. Those are never
            // overwritten, so the original spare can be read for them. The value 13 passed in
            // appears nowhere in a v2 spare.
            int sectors = large ? (c.region ? 2 : 4) : 1;
            for (int i = 0; i < sectors; i++) {
                size_t base = large ? 16 * i + 8 : 8;
                Put(want, base, *sector[i]);
                if (c.region) {
                    std::array<uint8_t, 2> e = mtkref::V2of8(&spare[base - 8]);
                    Put(want, base + 6, {e[0], e[1]});
                }
            }
            SetSpareAreaValues_Ver2(c.form, main.data(), spare.data(), c.region, 13);
        }
        EXPECT_EQ(spare, want);
    }
}

TEST(MtkSpare, ChecksumCoversTheSpareAsItStandsAfterTheEcc)
{
    // x16 page: ECC FF 0F 00 00 at 8..11; bytes 30..31 hold 22 00 before the
    // sum; 62..63 are left out of it.
    MtkPageForm form = {1024, 32, 2};
    // Bytes 30..31 start as 22 00 to prove that the old content of the checksum's own place is
    // added, and 62..63 as 11 11 to prove that the last word is not.
    Bytes main = KnownMain(2048);
    Bytes spare(64, 0x00);
    spare[0] = 0x01;
    spare[30] = 0x22;
    spare[62] = 0x11;
    spare[63] = 0x11;
    SetSpareAreaValues(form, main.data(), spare.data(), false, 0);
    Bytes want(64, 0x00);
    want[0] = 0x01;
    Put(want, 8, {0xFF, 0x0F, 0x00, 0x00});
    // 0x0001 + 0x0FFF + 0x0022 = 0x1022
    Put(want, 30, {0x22, 0x10});
    want[62] = 0x11;
    want[63] = 0x11;
    EXPECT_EQ(spare, want);
}

TEST(MtkSpare, ASpareTooSmallForAFieldIsNotWrittenPastItsEnd)
{
    // 512 + 16 bytes: the region value at 12..15 fits, the v2 spare ECC at
    // 14..15 fits; nothing reaches byte 16.
    MtkPageForm form = {512, 16, 1};
    Bytes main(512, 0x00);
    // Spare and a guard of four 0xEE bytes follow the main area in one buffer, so a write past the
    // 16 spare bytes changes the guard. It is looked at after both calls and therefore covers both
    // generations.
    Bytes page(512 + 16 + 4, 0xEE);
    SetSpareAreaValues(form, main.data(), page.data() + 512, true, 0x04030201);
    EXPECT_EQ(Bytes(page.begin() + 524, page.begin() + 528), (Bytes{0x01, 0x02, 0x03, 0x04}));
    SetSpareAreaValues_Ver2(form, main.data(), page.data() + 512, true, 0);
    EXPECT_EQ(Bytes(page.begin() + 528, page.end()), Bytes(4, 0xEE));
    // Main 256 bytes: no whole sector, no ECC.
    MtkPageForm tiny = {256, 8, 1};
    Bytes small(256 + 8, 0xEE);
    SetSpareAreaValues_Ver2(tiny, small.data(), small.data() + 256, false, 0);
    EXPECT_EQ(Bytes(small.begin() + 256, small.end()), Bytes(8, 0xEE));
}

}   // namespace
