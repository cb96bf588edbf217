// The table-driven CRC and its named codes: the layouts' worked values, the
// catalogue checks, and a bit-by-bit reference over random data.
#include <gtest/gtest.h>

#include <random>
#include <string.h>
#include <vector>

#include "BitwiseCodes.h"
#include "Crc.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Text(const char* s) { return Bytes(s, s + strlen(s)); }

TEST(Crc, WorkedValues)
{
    // The published UBI erase-counter header (magic "UBI#", version 1, erase
    // counter 0, VID header at 2048, data at 4096, image sequence BB BB AA AA),
    // as the HUMAX layout checks it.
    Bytes ubi(60, 0x00);
    const uint8_t head[] = {0x55, 0x42, 0x49, 0x23, 0x01, 0, 0, 0};
    memcpy(ubi.data(), head, sizeof head);
    ubi[18] = 0x08;
    ubi[22] = 0x10;
    const uint8_t seq[] = {0xBB, 0xBB, 0xAA, 0xAA};
    memcpy(ubi.data() + 24, seq, 4);

    struct Case {
        const char* what;
        const CrcCode& code;
        Bytes data;
        uint32_t crc;
    } cases[] = {
        {"BTSS check", kCrc16Btss, Text("123456789"), 0x2771},
        {"BTSS empty list page", kCrc16Btss, {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}, 0xF734},
        {"CRC-16/BUYPASS check", kCrc16Buypass, Text("123456789"), 0xFEE8},
        {"Lexmark Q check (CRC-16/MCRF4XX)", kCrc16LexmarkQ, Text("123456789"), 0x6F91},
        {"CRC-32 check", kCrc32, Text("123456789"), 0xCBF43926},
        {"FlashFX 3.3 header check", kCrc32FlashFx, Text("123456789"), 0xCBF43926},
        {"HUMAX UBI check (CRC-32/JAMCRC)", kCrc32HumaxUbi, Text("123456789"), 0x340BC6D9},
        {"HUMAX UBI erase-counter header", kCrc32HumaxUbi, ubi, 0xCEEA17D3},
        {"HCC EFFS check", kCrc32HccEffs, Text("123456789"), 0x04FC6C0A},
        {"HCC EFFS 2040 x FF", kCrc32HccEffs, Bytes(2040, 0xFF), 0xC84FE713},
        {"PalmOne's code (CRC-32/BZIP2) check", kCrc32PalmOne, Text("123456789"), 0xFC891918},
        {"empty data: init XOR xorout", kCrc32, Bytes(), 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code.Compute(c.data.data(), c.data.size()), c.crc);
    }

    // Stored low byte first, the BTSS list CRC reads 34 F7.
    const uint32_t list = kCrc16Btss.Compute(cases[1].data.data(), 6);
    EXPECT_EQ(list & 0xFFu, 0x34u);
    EXPECT_EQ(list >> 8, 0xF7u);
    // The Lexmark sector check byte of a zero sector is the CRC's low byte.
    const Bytes zero(512, 0x00);
    EXPECT_EQ(kCrc16LexmarkQ.Compute(zero.data(), zero.size()) & 0xFFu, 0x68u);
}

// Every named code, and codes of other widths and reflections, against the
// bit-by-bit reference over random data of random lengths; and a CRC taken
// in pieces equals the CRC taken at once.
TEST(Crc, MatchesBitwiseReference)
{
    static constexpr CrcCode kCrc5Usb({5, 0x05u, 0x1Fu, true, true, 0x1Fu});
    static constexpr CrcCode kCrc7Mmc({7, 0x09u, 0x00u, false, false, 0x00u});
    static constexpr CrcCode kCrc12Umts({12, 0x80Fu, 0x000u, false, true, 0x000u});
    static constexpr CrcCode kCrc24Ble({24, 0x00065Bu, 0x555555u, true, true, 0x000000u});
    struct Case {
        const char* what;
        const CrcCode& code;
    } cases[] = {
        {"BTSS", kCrc16Btss},       {"BUYPASS", kCrc16Buypass},   {"Lexmark Q", kCrc16LexmarkQ},
        {"CRC-32", kCrc32},         {"FlashFX", kCrc32FlashFx},   {"HUMAX UBI", kCrc32HumaxUbi},
        {"HCC EFFS", kCrc32HccEffs}, {"PalmOne", kCrc32PalmOne}, {"CRC-5/USB", kCrc5Usb},
        {"CRC-7/MMC", kCrc7Mmc},    {"CRC-12/UMTS (refin != refout)", kCrc12Umts}, {"CRC-24/BLE", kCrc24Ble},
    };
    std::mt19937 rng(2108);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 20; round++) {
            Bytes d(rng() % 700);
            for (uint8_t& b : d)
                b = static_cast<uint8_t>(rng());
            const uint32_t want = ref::Crc(c.code.Params(), d.data(), d.size());
            ASSERT_EQ(c.code.Compute(d.data(), d.size()), want) << "length " << d.size();
            const size_t cut = d.empty() ? 0 : rng() % d.size();
            uint32_t reg = c.code.Update(c.code.Begin(), d.data(), cut);
            reg = c.code.Update(reg, d.data() + cut, d.size() - cut);
            ASSERT_EQ(c.code.Finish(reg), want) << "cut at " << cut;
        }
    }
    // The catalogue's check values of the extra widths.
    const Bytes check = Text("123456789");
    EXPECT_EQ(kCrc5Usb.Compute(check.data(), 9), 0x19u);
    EXPECT_EQ(kCrc7Mmc.Compute(check.data(), 9), 0x75u);
    EXPECT_EQ(kCrc12Umts.Compute(check.data(), 9), 0xDAFu);
    EXPECT_EQ(kCrc24Ble.Compute(check.data(), 9), 0xC25A56u);
}

// PalmOne's record CRC as its writer runs it: a most-significant-first
// CRC-32 register loaded with the first four bytes complemented, every later
// bit shifted in at the bottom while the bit leaving the top decides the
// polynomial, no zero bytes appended, complemented at the end.
uint32_t PalmOneWriter(const Bytes& d)
{
    uint32_t r = ~((static_cast<uint32_t>(d[0]) << 24) | (static_cast<uint32_t>(d[1]) << 16) |
                   (static_cast<uint32_t>(d[2]) << 8) | d[3]);
    for (size_t i = 4; i < d.size(); i++)
        for (int k = 7; k >= 0; k--) {
            const uint32_t top = r >> 31;
            r = (r << 1) | ((d[i] >> k) & 1u);
            if (top)
                r ^= 0x04C11DB7u;
        }
    return ~r;
}

TEST(Crc, PalmOneRecord)
{
    std::mt19937 rng(39);
    for (int round = 0; round < 40; round++) {
        Bytes d(4 + rng() % 600);
        for (uint8_t& b : d)
            b = static_cast<uint8_t>(rng());
        ASSERT_EQ(PalmOneRecordCrc(d.data(), d.size()), PalmOneWriter(d)) << "length " << d.size();
    }
    // A record whose last four bytes are erased: the CRC-32/MPEG-2 of the
    // bytes before them.
    Bytes rec(512, 0xFF);
    const uint8_t head[] = {0xCE, 0xFA, 0xAD, 0xBA, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                            0x2C, 0x01, 0x00, 0x00, 0xAF, 0xDE, 0xFE, 0xCA};
    memcpy(rec.data(), head, sizeof head);
    const CrcParams mpeg2 = {32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0x00000000u};
    EXPECT_EQ(PalmOneRecordCrc(rec.data(), rec.size()), ref::Crc(mpeg2, rec.data(), rec.size() - 4));
    EXPECT_EQ(PalmOneRecordCrc(rec.data(), rec.size()), PalmOneWriter(rec));
    // Four bytes: the bytes themselves; fewer: nothing to check.
    const uint8_t four[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(PalmOneRecordCrc(four, 4), 0x12345678u);
    EXPECT_EQ(PalmOneRecordCrc(four, 3), 0u);
}

}  // namespace
