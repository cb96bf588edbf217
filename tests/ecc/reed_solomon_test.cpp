// The Reed-Solomon encoder and its two packings: generators against the
// layouts' coefficients and a product worked out here, the layouts' worked
// values, and long division over the field on random sectors.
#include <gtest/gtest.h>

#include <random>
#include <string.h>
#include <vector>

#include "BitwiseCodes.h"
#include "RandomBytes.h"
#include "ReedSolomon.h"

namespace {

typedef std::vector<uint8_t> Bytes;

using ecctest::Random;

const ref::Field kGf512{9, 0x211u};
const ref::Field kGf1024{10, 0x409u};

// The i.MX controller's ECC from its description: complement, a bit stream
// bit 0 first, 9-bit symbols bit 0 first (462, the last one short), long
// division, then p7 .. p0 as a bit stream cut into complemented bytes.
Bytes ImxReference(const Bytes& sector)
{
    std::vector<uint8_t> bits;
    for (size_t i = 0; i < 519; i++)
        for (int k = 0; k < 8; k++)
            bits.push_back(static_cast<uint8_t>(((sector[i] ^ 0xFF) >> k) & 1u));
    std::vector<uint32_t> symbols;
    for (size_t at = 0; at < bits.size(); at += 9) {
        uint32_t s = 0;
        for (size_t k = 0; k < 9 && at + k < bits.size(); k++)
            s |= static_cast<uint32_t>(bits[at + k]) << k;
        symbols.push_back(s);
    }
    EXPECT_EQ(symbols.size(), 462u);
    const std::vector<uint32_t> rem = ref::RsRemainder(kGf512, ref::RsGenerator(kGf512, 1, 8), symbols);
    std::vector<uint8_t> out_bits;
    for (size_t k = 8; k-- > 0;)
        for (int b = 0; b < 9; b++)
            out_bits.push_back(static_cast<uint8_t>((rem[k] >> b) & 1u));
    Bytes ecc(9, 0);
    for (size_t j = 0; j < 72; j++)
        ecc[j / 8] = static_cast<uint8_t>(ecc[j / 8] | (out_bits[j] << (j % 8)));
    for (uint8_t& e : ecc)
        e = static_cast<uint8_t>(~e);
    return ecc;
}

// The mixed-style table's parity from its description: bytes as symbols,
// long division, P0 .. P7 packed 10 bits each from bit 0 of byte 0 up.
Bytes MixedReference(const Bytes& data)
{
    std::vector<uint32_t> symbols(data.begin(), data.end());
    const std::vector<uint32_t> rem = ref::RsRemainder(kGf1024, ref::RsGenerator(kGf1024, 1, 8), symbols);
    Bytes out(10, 0);
    for (size_t j = 0; j < 80; j++)
        if ((rem[j / 10] >> (j % 10)) & 1u)
            out[j / 8] = static_cast<uint8_t>(out[j / 8] | (1u << (j % 8)));
    return out;
}

Bytes Imx(const Bytes& sector)
{
    Bytes ecc(9);
    RsImxNfcEcc(sector.data(), ecc.data());
    return ecc;
}

Bytes Mixed(const Bytes& data)
{
    Bytes p(10);
    RsMixedStyleParity(data.data(), p.data());
    return p;
}

Bytes TableSector(const char* signature)
{
    Bytes s(519, 0xFF);
    memcpy(s.data() + 512, signature, 4);
    s[516] = 0x01;
    return s;
}

TEST(ReedSolomon, Generators)
{
    // The i.MX generator in polynomial form, g0 .. g7, and its logs.
    const uint16_t poly[8] = {0x0C5, 0x0A2, 0x17D, 0x003, 0x09E, 0x13A, 0x1AD, 0x1FE};
    const uint32_t logs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(kRsImxNfc.Generator(k), poly[k]) << k;
        EXPECT_EQ(kGf512.Pow(logs[k]), poly[k]) << k;
    }
    EXPECT_EQ(kRsImxNfc.Generator(8), 1);

    const RsCode* codes[] = {&kRsImxNfc, &kRsMixedStyle};
    for (const RsCode* c : codes) {
        const ref::Field f{c->Params().m, c->Params().field_poly};
        const std::vector<uint32_t> g = ref::RsGenerator(f, c->Params().first_root, c->Params().roots);
        ASSERT_EQ(g.size(), c->Roots() + 1u);
        for (uint32_t k = 0; k <= c->Roots(); k++)
            EXPECT_EQ(c->Generator(k), g[k]) << "m " << int(c->Params().m) << " x^" << k;
    }
    // The mixed-style constant term is alpha^(1 + 2 + ... + 8).
    EXPECT_EQ(kRsMixedStyle.Generator(0), kGf1024.Pow(36));
}

TEST(ReedSolomon, WorkedValues)
{
    struct Case {
        const char* what;
        Bytes sector;
        Bytes ecc;
    } imx[] = {
        {"erased sector", Bytes(519, 0xFF), Bytes(9, 0xFF)},
        {"zero sector", Bytes(519, 0x00), {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}},
        {"\"Bbt0\" row", TableSector("Bbt0"), {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {"\"1tbB\" row", TableSector("1tbB"), {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
    };
    for (const Case& c : imx) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Imx(c.sector), c.ecc);
    }
    EXPECT_EQ(Mixed(Bytes(512, 0x00)), Bytes(10, 0x00));
    EXPECT_EQ(Mixed(Bytes(512, 0xFF)), Bytes({0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
}

TEST(ReedSolomon, RandomSectorsAgainstLongDivision)
{
    std::mt19937 rng(4109);
    for (int round = 0; round < 8; round++) {
        const Bytes s = Random(rng, 519);
        ASSERT_EQ(Imx(s), ImxReference(s));
        const Bytes d = Random(rng, 512);
        ASSERT_EQ(Mixed(d), MixedReference(d));
    }
    // Every bit of byte 518 counts (bits 0-4 end symbol 460, bits 5-7 are
    // symbol 461).
    const Bytes base = Random(rng, 519);
    for (int b = 0; b < 8; b++) {
        Bytes s(base);
        s[518] ^= static_cast<uint8_t>(1u << b);
        EXPECT_NE(Imx(s), Imx(base)) << "bit " << b;
        EXPECT_EQ(Imx(s), ImxReference(s)) << "bit " << b;
    }
}

TEST(ReedSolomon, SectorInAPage)
{
    std::mt19937 rng(528);
    const Bytes page = Random(rng, 2112);
    Bytes ecc(9);
    ComputeNFC_ECC_IMX35(page.data(), ecc.data(), 528);
    EXPECT_EQ(ecc, ImxReference(Bytes(page.begin() + 528, page.begin() + 528 + 519)));
    ComputeNFC_ECC_IMX35(page.data(), ecc.data(), 0);
    EXPECT_EQ(ecc, ImxReference(page));
}

// The encoder with other parameters: GF(16) with the first root alpha^0
// and GF(256) with 16 roots, against long division.
TEST(ReedSolomon, OtherCodes)
{
    static constexpr GfTables<4> kGf16(0x13u);
    static constexpr RsCode kSmall({4, 0x13u, 0, 4}, kGf16);
    static constexpr GfTables<8> kGf256(0x11Du);
    static constexpr RsCode kWide({8, 0x11Du, 1, 16}, kGf256);
    struct Case {
        const RsCode& code;
        size_t symbols;
    } cases[] = {{kSmall, 11}, {kWide, 239}};
    std::mt19937 rng(16);
    for (const Case& c : cases) {
        const ref::Field f{c.code.Params().m, c.code.Params().field_poly};
        SCOPED_TRACE(testing::Message() << "m " << f.m);
        const std::vector<uint32_t> gen = ref::RsGenerator(f, c.code.Params().first_root, c.code.Params().roots);
        for (int round = 0; round < 4; round++) {
            std::vector<uint32_t> msg(c.symbols);
            RsEncoder enc(c.code);
            for (uint32_t& s : msg) {
                s = rng() & f.Order();
                enc.Push(static_cast<uint16_t>(s));
            }
            const std::vector<uint32_t> rem = ref::RsRemainder(f, gen, msg);
            for (uint32_t k = 0; k < c.code.Roots(); k++)
                ASSERT_EQ(enc.Parity(k), rem[k]) << "x^" << k;
            // Field products agree with the bitwise ones.
            const uint16_t a = static_cast<uint16_t>(rng() & f.Order()), b = static_cast<uint16_t>(rng() & f.Order());
            EXPECT_EQ(c.code.Mul(a, b), f.Mul(a, b));
        }
    }
}

}  // namespace
