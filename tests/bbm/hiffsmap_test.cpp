// The HiFFS map record: its fields and its checksum, worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "HiffsMapRecord.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& r, size_t off)
{
    return r[off] | (r[off + 1] << 8) | (r[off + 2] << 16) | (static_cast<uint32_t>(r[off + 3]) << 24);
}

// A reserved area of 22 blocks, two of them map copies, no bad blocks: the
// sum 0x5DB3C70E + 2 x 0x00FFFFFC + 20 x 0x00FFFFFF + 98 x 0xFFFFFFFF.
TEST(HiffsMapRecord, TwoMapCopiesAndTwentyFreeBlocks)
{
    std::vector<uint32_t> codes(22, HIFFS_CODE_FREE);
    codes[0] = codes[1] = HIFFS_CODE_MAP;
    for (uint32_t seq : {0u, 1u}) {
        std::vector<uint8_t> r(512, 0xAA);
        HiffsMapRecordWrite(r.data(), seq, 0, codes.data(), static_cast<uint32_t>(codes.size()));
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 20),
                  (std::vector<uint8_t>{0x0E, 0xC7, 0xB3, 0x5D, static_cast<uint8_t>(seq), 0, 0, 0, 0, 0, 0, 0, 0xFC,
                                        0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
        EXPECT_EQ(Le32(r, 12 + 4 * 2), 0x00FFFFFFu);
        EXPECT_EQ(Le32(r, 12 + 4 * 21), 0x00FFFFFFu);
        EXPECT_EQ(Le32(r, 12 + 4 * 22), 0xFFFFFFFFu);
        EXPECT_EQ(Le32(r, 12 + 4 * 119), 0xFFFFFFFFu);
        for (size_t i = 492; i < 508; i++)
            EXPECT_EQ(r[i], 0x00) << i;
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 508, r.end()),
                  (std::vector<uint8_t>{static_cast<uint8_t>(0x90 + seq), 0xC6, 0xB3, 0x73}));
        EXPECT_EQ(HiffsMapRecordChecksum(r.data()), 0x73B3C690u + seq);
    }
}

TEST(HiffsMapRecord, MoreCodesThanARecordHoldsStopAtTheReservedBytes)
{
    std::vector<uint32_t> codes(125, 7);
    std::vector<uint8_t> r(512, 0xAA);
    HiffsMapRecordWrite(r.data(), 3, 1, codes.data(), 125);
    EXPECT_EQ(Le32(r, 8), 1u);
    EXPECT_EQ(Le32(r, 12 + 4 * 119), 7u);
    EXPECT_EQ(Le32(r, 492), 0u);
    uint32_t sum = 0x5DB3C70Eu + 3 + 1 + 120 * 7;
    EXPECT_EQ(Le32(r, 508), sum);
}

}  // namespace
