// The table-driven BCH encoder: generators derived from (m, t, polynomial)
// against the layouts' constants and an independent derivation; every
// configuration against the layouts' worked values and against long
// division over GF(2), on random data and on every single-bit message; the
// boot-ROM code by its syndromes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string.h>
#include <vector>

#include "Bch.h"
#include "BitwiseCodes.h"
#include "RandomBytes.h"

namespace {

typedef std::vector<uint8_t> Bytes;

using ecctest::Random;

Bytes Encode(const BchConfig& c, const Bytes& data)
{
    Bytes p(c.code->ParityBytes());
    BchEncode(c, data.data(), p.data());
    return p;
}

// g(x) of a code as bits, index = power.
ref::Bits Generator(const BchCode& c)
{
    ref::Bits g(c.ParityBits() + 1);
    for (uint32_t i = 0; i < g.size(); i++)
        g[i] = c.GeneratorCoefficient(i);
    return g;
}

// A polynomial over GF(2) given as a hexadecimal string, bit i = x^i.
ref::Bits FromHex(const char* hex)
{
    ref::Bits g;
    for (const char* p = hex + strlen(hex); p != hex; p--) {
        const char ch = p[-1];
        const unsigned v = ch <= '9' ? ch - '0' : ch - 'A' + 10;
        for (int k = 0; k < 4; k++)
            g.push_back(static_cast<uint8_t>((v >> k) & 1u));
    }
    while (!g.empty() && g.back() == 0)
        g.pop_back();
    return g;
}

ref::Bits MulGf2(const ref::Bits& a, const ref::Bits& b)
{
    ref::Bits p(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++)
            p[i + j] ^= static_cast<uint8_t>(a[i] & b[j]);
    return p;
}

TEST(Bch, GeneratorsFromTheirParameters)
{
    // Textbook codes of GF(16), x^4 + x + 1: t = 2 gives BCH(15, 7), t = 3
    // BCH(15, 5) (alpha^5's minimal polynomial has degree 2), t = 4 the
    // repetition code.
    static constexpr BchCode kT2({4, 2, 0x13u});
    static constexpr BchCode kT3({4, 3, 0x13u});
    static constexpr BchCode kT4({4, 4, 0x13u});
    struct Case {
        const char* what;
        const BchCode& code;
        const char* generator;
        uint32_t bits;
    } cases[] = {
        {"BTSS and loader table (13, 8, 0x201B)", kBchM13T8, "115F914E07B0C138741C5C4FB23", 104},
        {"multi-style table (13, 4, 0x2E91)", kBchM13T4, "1381A10BDA2D8F", 52},
        {"BRCM (14, 4, 0x5803)", kBchM14T4, "1B98B3A06375B75", 56},
        {"BCH(15, 7)", kT2, "1D1", 8},
        {"BCH(15, 5)", kT3, "537", 10},
        {"BCH(15, 1)", kT4, "7FFF", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code.ParityBits(), c.bits);
        EXPECT_EQ(Generator(c.code), FromHex(c.generator));
    }

    // Every code against the product over all roots and their conjugates.
    const BchCode* codes[] = {&kBchM13T8, &kBchM13T4, &kBchM14T4, &kBchM15T16, &kT2, &kT3, &kT4};
    for (const BchCode* c : codes) {
        const BchParams& s = c->Params();
        SCOPED_TRACE(testing::Message() << "m " << int(s.m) << " t " << int(s.t));
        ref::Bits g = ref::BchGenerator(s.m, s.t, s.field_poly);
        for (uint8_t b : g)
            ASSERT_LE(b, 1) << "a coefficient outside GF(2)";
        EXPECT_EQ(Generator(*c), g);
    }
    EXPECT_EQ(kBchM15T16.ParityBits(), 240u);
    EXPECT_EQ(kBchM15T16.ParityBytes(), 30u);

    // The BTSS constant: the 104 lower coefficients, most significant first.
    const uint8_t btss[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
    for (uint32_t j = 0; j < 104; j++)
        ASSERT_EQ(kBchM13T8.GeneratorCoefficient(103 - j), ((btss[j / 8] >> (7 - j % 8)) & 1u) != 0) << j;
    // The BRCM generator is the product of its four minimal polynomials.
    EXPECT_EQ(MulGf2(MulGf2(FromHex("5803"), FromHex("6A23")), MulGf2(FromHex("606B"), FromHex("6CC7"))),
              FromHex("1B98B3A06375B75"));
}

TEST(Bch, WorkedValues)
{
    Bytes one(515, 0x00);
    one[0] = 0x01;
    Bytes brcm_blank(521, 0xFF);
    memset(brcm_blank.data(), 0x00, 512);
    struct Case {
        const char* what;
        const BchConfig& config;
        Bytes data;
        Bytes parity;
    } cases[] = {
        {"BTSS 0xFF sector", kBchBtss, Bytes(512, 0xFF),
         {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}},
        {"BTSS zero sector", kBchBtss, Bytes(512, 0x00), Bytes(13, 0x00)},
        {"loader table 515 x 0xFF", kBchLoaderTable, Bytes(515, 0xFF),
         {0xc5, 0x27, 0xb4, 0xb1, 0xff, 0xf9, 0xd5, 0xaa, 0x7b, 0xf6, 0xf9, 0x83, 0x43}},
        {"loader table 0x01 then 514 zeros", kBchLoaderTable, one,
         {0xc5, 0x74, 0x2d, 0x4e, 0x6c, 0x48, 0x24, 0xfe, 0xa4, 0xd0, 0x98, 0x62, 0x56}},
        {"multi-style table 0xFF sector", kBchMbbsTable, Bytes(512, 0xFF), {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90}},
        {"multi-style table zero sector", kBchMbbsTable, Bytes(512, 0x00), Bytes(7, 0x00)},
        {"BRCM zero sector and nine 0xFF spare bytes", kBchBrcm, brcm_blank,
         {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}},
        {"BRCM 521 x 0xFF", kBchBrcm, Bytes(521, 0xFF), {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}},
        {"BRCM 521 x 0x00", kBchBrcm, Bytes(521, 0x00), Bytes(7, 0x00)},
        {"boot ROM zero area", kBchBootRom, Bytes(2080, 0x00), Bytes(30, 0x00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.data.size(), c.config.data_bytes);
        EXPECT_EQ(Encode(c.config, c.data), c.parity);
    }
}

TEST(Bch, RandomDataAgainstLongDivision)
{
    std::mt19937 rng(237);
    const BchConfig* plain[] = {&kBchBtss, &kBchMbbsTable, &kBchBrcm, &kBchBootRom};
    for (const BchConfig* c : plain) {
        SCOPED_TRACE(testing::Message() << "m " << int(c->code->Params().m) << " t " << int(c->code->Params().t));
        const ref::Bits gen = Generator(*c->code);
        for (int round = 0; round < 4; round++) {
            const Bytes d = Random(rng, c->data_bytes);
            ASSERT_EQ(Encode(*c, d), ref::BchParity(gen, d.data(), d.size()));
        }
        // Other lengths: nothing, one byte, an odd count.
        for (size_t len : {size_t(0), size_t(1), size_t(77)}) {
            const Bytes d = Random(rng, len);
            Bytes p(c->code->ParityBytes());
            c->code->Encode(d.data(), d.size(), p.data());
            ASSERT_EQ(p, ref::BchParity(gen, d.data(), d.size())) << "length " << len;
        }
    }
    const ref::Bits gen8 = Generator(kBchM13T8);
    for (int round = 0; round < 4; round++) {
        const Bytes d = Random(rng, 515);
        ASSERT_EQ(Encode(kBchLoaderTable, d), ref::LoaderTableParity(gen8, d.data(), d.size()));
    }
}

// Each message with one bit set: its parity is x^(n + position) mod g(x),
// worked out here by multiplying by x one step at a time.
TEST(Bch, EverySingleBitMessage)
{
    const BchConfig* configs[] = {&kBchBtss, &kBchMbbsTable, &kBchBrcm, &kBchBootRom};
    for (const BchConfig* c : configs) {
        SCOPED_TRACE(testing::Message() << "m " << int(c->code->Params().m) << " t " << int(c->code->Params().t));
        const ref::Bits gen = Generator(*c->code);
        const size_t n = gen.size() - 1;
        const size_t bits = 8u * c->data_bytes;
        // rem[k] for the last message bit (x^0 of the message): x^n mod g.
        ref::Bits rem(n);
        for (size_t k = 0; k < n; k++)
            rem[k] = gen[k];
        Bytes d(c->data_bytes, 0x00);
        for (size_t pos = bits; pos-- > 0;) {
            d[pos / 8] = static_cast<uint8_t>(0x80u >> (pos % 8));
            ASSERT_EQ(Encode(*c, d), ref::HighFirstBytes(rem)) << "bit " << pos;
            d[pos / 8] = 0;
            // Next position up: times x, mod g.
            const uint8_t top = rem[n - 1];
            for (size_t k = n - 1; k > 0; k--)
                rem[k] = rem[k - 1];
            rem[0] = 0;
            if (top)
                for (size_t k = 0; k < n; k++)
                    rem[k] ^= gen[k];
        }
    }
}

// The codeword (message, then parity, the first message bit the highest
// power) evaluated at alpha^i.
uint32_t Syndrome(const ref::Field& f, const Bytes& msg, const Bytes& parity, uint32_t nbits, uint32_t i)
{
    const uint32_t a = f.Pow(i);
    uint32_t s = 0;
    for (size_t j = 0; j < 8 * msg.size(); j++)
        s = f.Mul(s, a) ^ ((msg[j / 8] >> (7 - j % 8)) & 1u);
    for (uint32_t j = 0; j < nbits; j++)
        s = f.Mul(s, a) ^ ((parity[j / 8] >> (7 - j % 8)) & 1u);
    return s;
}

TEST(Bch, BootRomCodewordsHaveZeroSyndromes)
{
    const ref::Field f{15, 0x8003u};
    std::mt19937 rng(225);
    for (int round = 0; round < 2; round++) {
        Bytes d = Random(rng, 2080);
        const Bytes p = Encode(kBchBootRom, d);
        for (uint32_t i = 1; i <= 32; i++)
            ASSERT_EQ(Syndrome(f, d, p, 240, i), 0u) << "alpha^" << i;
        // One flipped message bit is seen.
        d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        EXPECT_NE(Syndrome(f, d, p, 240, 1), 0u);
    }
}

TEST(Bch, NamedFunctions)
{
    std::mt19937 rng(183);
    const Bytes d = Random(rng, 2080);
    Bytes p(40, 0xEE);

    Compute512_ECC_TYPE_18(d.data(), p.data());
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 13), Encode(kBchBtss, Bytes(d.begin(), d.begin() + 512)));

    Ecc_13B_BCH(d.data(), p.data(), 515);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 13), Encode(kBchLoaderTable, Bytes(d.begin(), d.begin() + 515)));

    // Stored in 8 bytes, the last one 0; fewer bytes keep the first ones.
    std::fill(p.begin(), p.end(), 0xEE);
    BCH_4bits_m13(d.data(), p.data(), 512, 8);
    Bytes want = Encode(kBchMbbsTable, Bytes(d.begin(), d.begin() + 512));
    EXPECT_EQ(want[6] & 0x0F, 0);
    want.push_back(0x00);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), want);
    EXPECT_EQ(p[8], 0xEE);
    std::fill(p.begin(), p.end(), 0xEE);
    BCH_4bits_m13(d.data(), p.data(), 512, 5);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 5), Bytes(want.begin(), want.begin() + 5));
    EXPECT_EQ(p[5], 0xEE);

    nand_calculate_ecc_BRCM_bch(d.data(), p.data());
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 7), Encode(kBchBrcm, Bytes(d.begin(), d.begin() + 521)));

    CalBootRomEcc(d.data(), p.data());
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 30), Encode(kBchBootRom, d));
}

// The layout options one at a time, against the reference fed the bytes
// the option says.
TEST(Bch, LayoutOptions)
{
    std::mt19937 rng(105);
    const ref::Bits gen = Generator(kBchM13T8);
    const Bytes d = Random(rng, 100);
    Bytes p(13);

    // Bit 0 first: the reference fed the bit-reversed bytes.
    Bytes rev(d);
    for (uint8_t& b : rev) {
        uint8_t r = 0;
        for (int k = 0; k < 8; k++)
            r = static_cast<uint8_t>(r | (((b >> k) & 1u) << (7 - k)));
        b = r;
    }
    kBchM13T8.Encode(d.data(), d.size(), p.data(), {BCH_LSB_FIRST, 0, false, BCH_PARITY_HIGH_FIRST});
    EXPECT_EQ(p, ref::BchParity(gen, rev.data(), rev.size()));

    // Pairs swapped over the first 10 bytes (an odd count rounds down), the
    // rest reversed.
    Bytes re(d);
    for (size_t i = 0; i + 1 < 10; i += 2)
        std::swap(re[i], re[i + 1]);
    std::reverse(re.begin() + 10, re.end());
    kBchM13T8.Encode(d.data(), d.size(), p.data(), {BCH_MSB_FIRST, 11, true, BCH_PARITY_HIGH_FIRST});
    EXPECT_EQ(p, ref::BchParity(gen, re.data(), re.size()));

    // Lowest power first: the same bits, byte order reversed (104 bits).
    kBchM13T8.Encode(d.data(), d.size(), p.data(), {BCH_MSB_FIRST, 0, false, BCH_PARITY_LOW_FIRST});
    Bytes high = ref::BchParity(gen, d.data(), d.size());
    std::reverse(high.begin(), high.end());
    EXPECT_EQ(p, high);
}

}  // namespace
