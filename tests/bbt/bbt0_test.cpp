// The "Bbt0" table's page forms against pages worked out by hand from the
// layout, and its reader's refusals of pages that are no table.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "bbt/Bbt0Table.h"

namespace {

// Builds table pages in memory with the Bbt0Table writers and compares them with literal bytes,
// then hands written pages to the matching readers. FormA fills a page through WriteFormA and
// Slice cuts out the range to compare. Form A cases cover layout, bad-block bits, both codes and
// both word sizes; the last test does the same for form B. The tests share no state, so they may
// run in any order.
typedef std::vector<uint8_t> Bytes;

// No bounds check: at + n must not pass the end of p, or the iterators are invalid.
Bytes Slice(const Bytes& p, size_t at, size_t n) { return Bytes(p.begin() + at, p.begin() + at + n); }

Bytes FormA(const std::vector<uint32_t>& bad, bool mirror, uint32_t word_size, bool keep_row = false,
            Bbt0Table::CODE_E code = Bbt0Table::CODE_RS_IMX, bool second = true)
{
    // Starts from zeros, so an 0xFF that a test finds in the page was put there by the writer and
    // isn't left over from the buffer.
    Bytes page(2112, 0x00);
    Bbt0Table::WriteFormA(page.data(), static_cast<uint32_t>(page.size()), bad.data(),
                          static_cast<uint32_t>(bad.size()), mirror, word_size, code, second, keep_row);
    return page;
}

TEST(Bbt0Form, CleanPagesCarryTheSignatureRowsAndAnErasedSecondSector)
{
    const Bytes main8 = FormA({}, false, 1);
    // Seven row bytes at 512 - 518, then the nine code bytes at 519 - 527.
    EXPECT_EQ(Slice(main8, 512, 16), (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5,
                                            0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(Slice(main8, 0, 512), Bytes(512, 0xFF));
    EXPECT_EQ(Slice(main8, 528, 2112 - 528), Bytes(2112 - 528, 0xFF));

    const Bytes mirror8 = FormA({}, true, 1);
    // The mirror's four signature bytes run backwards and hold 0x31 in place of 0x30; the code
    // differs because it covers them.
    EXPECT_EQ(Slice(mirror8, 512, 16), (Bytes{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6,
                                              0x30, 0x9A, 0xEB, 0x9B, 0x35}));

    // 16 bits: the page is swapped with the self-test row in place, so byte
    // 518 holds the row's first code byte; the code is of the swapped bytes.
    const Bytes main16 = FormA({}, false, 2, true);
    EXPECT_EQ(Slice(main16, 512, 16), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xC8, 0x96, 0x5E, 0x5D, 0x0E,
                                             0xC3, 0xAB, 0x0A, 0xD5, 0x71}));
    EXPECT_EQ(Slice(main16, 1047, 9), Bytes(9, 0xFF));
}

TEST(Bbt0Form, BadBlocksClearTheirPairs)
{
    struct Case {
        std::vector<uint32_t> bad;
        size_t at;
        uint8_t value;
    };
    // Two bits a block, four blocks a byte, lowest bits first; from block 2048 on, 16 bytes are
    // added to step over the row and code at 512 - 527. Block 2050: 2050 / 4 + 16 = 528, slot 2,
    // so bits 4 and 5 clear and 0xFF becomes 0xCF.
    const Case cases[] = {
        {{0}, 0, 0xFC},        {{1}, 0, 0xF3},       {{2}, 0, 0xCF},    {{3}, 0, 0x3F},
        {{0, 1, 2, 3}, 0, 0x00}, {{1, 2, 3}, 0, 0x03}, {{6}, 1, 0xCF},   {{2047}, 511, 0x3F},
        {{2048}, 528, 0xFC},   {{2050}, 528, 0xCF},  {{4095}, 1039, 0x3F},
    };
    for (const Case& c : cases) {
        const Bytes p = FormA(c.bad, false, 1);
        EXPECT_EQ(p[c.at], c.value) << c.bad.front();
        EXPECT_EQ(p[512], 0x42) << "the signature stays";
        EXPECT_EQ(p[1040], 0xFF);
    }
    // A block past the form's reach is not written anywhere.
    EXPECT_EQ(FormA({4096}, false, 1), FormA({}, false, 1));
}

TEST(Bbt0Form, TheFourByteHammingCodeHeadsEachField)
{
    const Bytes p = FormA({}, false, 1, false, Bbt0Table::CODE_HAMMING_V1);
    EXPECT_EQ(Slice(p, 512, 16), (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF}));
    // Outputs of SelfTest; only its return value is checked here.
    uint32_t index = 0;
    uint8_t expected = 0, computed = 0;
    EXPECT_TRUE(Bbt0Table::SelfTest(Bbt0Table::CODE_HAMMING_V1, false, &index, &expected, &computed));
    EXPECT_TRUE(Bbt0Table::SelfTest(Bbt0Table::CODE_RS_IMX, false, &index, &expected, &computed));
    EXPECT_TRUE(Bbt0Table::SelfTest(Bbt0Table::CODE_RS_IMX, true, &index, &expected, &computed));
    // One bad block moves the code of its sector only.
    const Bytes q = FormA({0}, false, 1, false, Bbt0Table::CODE_HAMMING_V1);
    EXPECT_NE(Slice(q, 519, 4), Bytes(4, 0xFF));
    EXPECT_EQ(Slice(q, 523, 5), Bytes(5, 0xFF));
    EXPECT_EQ(Slice(q, 1047, 9), Bytes(9, 0xFF));
}

TEST(Bbt0Read, APageReadsBackOnlyWithItsCodeAndTheMainSignature)
{
    // Both word sizes must give the same results, since the reader undoes the swap in the caller's
    // buffer. That is why each check below gets a page of its own.
    for (uint32_t w : {1u, 2u}) {
        Bytes p = FormA({5, 2049}, false, w);
        ASSERT_EQ(Bbt0Table::CheckFormA(p.data(), w, Bbt0Table::CODE_RS_IMX), Bbt0Table::CHECK_OK) << w;
        EXPECT_EQ(p[1], 0xF3);     // block 5, after the swap is undone
        EXPECT_EQ(p[528], 0xF3);   // block 2049

        Bytes flipped = FormA({5}, false, w);
        flipped[100] ^= 0x10;   // a good pair turned into 01
        EXPECT_EQ(Bbt0Table::CheckFormA(flipped.data(), w, Bbt0Table::CODE_RS_IMX), Bbt0Table::CHECK_BAD_CODE);
        // Block 2049 lies in the second sector, so this flip at byte 700 shows that the second
        // code is checked too.
        Bytes second = FormA({2049}, false, w);
        second[700] ^= 0x01;
        EXPECT_EQ(Bbt0Table::CheckFormA(second.data(), w, Bbt0Table::CODE_RS_IMX), Bbt0Table::CHECK_BAD_CODE);

        // A mirror page is well formed but still refused: the reader accepts the main signature
        // only.
        Bytes mirror = FormA({}, true, w);
        EXPECT_EQ(Bbt0Table::CheckFormA(mirror.data(), w, Bbt0Table::CODE_RS_IMX), Bbt0Table::CHECK_NO_SIGNATURE);
        Bytes erased(2112, 0xFF);
        EXPECT_EQ(Bbt0Table::CheckFormA(erased.data(), w, Bbt0Table::CODE_RS_IMX), Bbt0Table::CHECK_NO_SIGNATURE);
        Bytes hamming = FormA({7}, false, w, false, Bbt0Table::CODE_HAMMING_V1);
        EXPECT_EQ(Bbt0Table::CheckFormA(hamming.data(), w, Bbt0Table::CODE_HAMMING_V1), Bbt0Table::CHECK_OK);
    }
}

TEST(Bbt0FormB, TableAndSignatureOverTheImagePage)
{
    // A fill that is neither 0x00 nor 0xFF makes bytes the writer leaves alone stand out.
    Bytes page(2112, 0x5A);
    const std::vector<uint32_t> bad = {0, 2047};
    Bbt0Table::WriteFormB(page.data(), 2112, 512, bad.data(), 2, 1);
    EXPECT_EQ(page[0], 0xFC);
    EXPECT_EQ(page[511], 0x3F);
    EXPECT_EQ(Slice(page, 512, 6), (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF}));
    EXPECT_EQ(page[523], 0x5A) << "bytes past the codes are the image's";
    // The checks run on copies, so page stays as written whatever the reader does to its buffer.
    Bytes copy = page;
    EXPECT_EQ(Bbt0Table::CheckFormB(copy.data(), 2112, 512, 1), Bbt0Table::CHECK_OK);
    copy = page;
    copy[10] ^= 0x04;
    EXPECT_EQ(Bbt0Table::CheckFormB(copy.data(), 2112, 512, 1), Bbt0Table::CHECK_BAD_CODE);

    // No bad block: bytes 0 - 511 are erased, whose 3-byte code is FF FF FF.
    Bytes clean(2112, 0x00);
    // A count of 0 makes the list's two entries irrelevant.
    Bbt0Table::WriteFormB(clean.data(), 2112, 512, bad.data(), 0, 1);
    EXPECT_EQ(Slice(clean, 518, 3), Bytes(3, 0xFF));
}

}   // namespace
