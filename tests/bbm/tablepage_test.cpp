// The table-page engine: a page's fixed fields written from their layout,
// checked byte for byte against pages worked out by hand.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "TablePage.h"

namespace {

// A small check: the sum of the bytes it covers, and their count in the
// high byte, so that the covered range shows in the value.
uint32_t SumCheck(const uint8_t* data, uint32_t bytes)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < bytes; i++)
        sum += data[i];
    return (bytes << 24) | (sum & 0xFFFFFF);
}

std::vector<uint8_t> Write(uint32_t bytes, const TableLayout& layout, const TableValues& v, TableResult* r = nullptr)
{
    std::vector<uint8_t> page(bytes, 0x5A);
    TableResult res = TablePage::Write(page.data(), bytes, layout, v);
    if (r)
        *r = res;
    return page;
}

TEST(TablePage, ConstantsTextsAndSlotsInTheirByteOrder)
{
    static const TableField fields[] = {
        TableText(0, "AB", 2),
        TableConst(2, 1, 0x1C),
        TableConst(3, 2, 0xBEEF, TABLE_LE),
        TableConst(5, 3, 0x123456),
        TableSlot(8, 4, 1, TABLE_LE),
        TableSlot(12, 2, 0),
        // A value wider than its field keeps its low bytes.
        TableConst(14, 1, 0x2A7),
    };
    static const TableLayout layout = TABLE_LAYOUT(0xFF, fields);
    TableValues v;
    v.slot[0] = 0x0102;
    v.slot[1] = 0xA1B2C3D4;
    TableResult r;
    std::vector<uint8_t> page = Write(17, layout, v, &r);
    EXPECT_EQ(page, (std::vector<uint8_t>{'A', 'B', 0x1C, 0xEF, 0xBE, 0x12, 0x34, 0x56, 0xD4, 0xC3, 0xB2, 0xA1, 0x01,
                                          0x02, 0xA7, 0xFF, 0xFF}));
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(r.listed, 0u);
}

TEST(TablePage, AListThenAFieldAfterItsEnd)
{
    static const TableField fields[] = {
        TableSlot(0, 1, 0),
        TableList(1, 2, TABLE_BE),
        TableConst(0, 2, 0xCAFE, TABLE_LE, TABLE_AT_LIST_END),
    };
    static const TableLayout layout = TABLE_LAYOUT(0x00, fields);
    const uint32_t blocks[] = {0x0102, 0x0A0B, 0x10FFFF};
    TableValues v;
    v.slot[0] = 3;
    v.list = blocks;
    v.list_count = 3;
    TableResult r;
    EXPECT_EQ(Write(12, layout, v, &r),
              (std::vector<uint8_t>{0x03, 0x01, 0x02, 0x0A, 0x0B, 0xFF, 0xFF, 0xFE, 0xCA, 0x00, 0x00, 0x00}));
    EXPECT_EQ(r.listed, 3u);
    EXPECT_TRUE(r.Complete());
    // An empty list: the end marker follows the list's start.
    v.list_count = 0;
    EXPECT_EQ(Write(6, layout, v), (std::vector<uint8_t>{0x03, 0xFE, 0xCA, 0x00, 0x00, 0x00}));
}

TEST(TablePage, AListOfRecordsWithAStrideAndAMask)
{
    // Records of two 32-bit values; the list takes the first of each, cut
    // to 16 bits, as a u32 little-endian.
    struct Rec {
        uint32_t block;
        uint32_t other;
    };
    const Rec recs[] = {{0x12345, 7}, {0x00BC, 9}};
    static const TableField fields[] = {TableList(0, 4, TABLE_LE)};
    static const TableLayout layout = TABLE_LAYOUT(0xFF, fields);
    TableValues v;
    v.list = &recs[0].block;
    v.list_count = 2;
    v.list_stride = sizeof(Rec);
    v.list_mask = 0xFFFF;
    EXPECT_EQ(Write(10, layout, v), (std::vector<uint8_t>{0x45, 0x23, 0x00, 0x00, 0xBC, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
}

TEST(TablePage, AFieldAtASlotsOffsetAndTheCheckOverTheFinishedBytes)
{
    // The check is written last, over bytes 0 .. slot[2] - 1 as they stand
    // after every other field, at the offset slot[1] gives.
    static const TableField fields[] = {
        TableCheck(0, 4, 2, TABLE_BE, 1),
        TableConst(0, 1, 0x10),
        TableConst(1, 1, 0x20, TABLE_BE, 0),
    };
    static const TableLayout layout = TABLE_LAYOUT(0x01, fields);
    TableValues v;
    v.slot[0] = 3;   // the second constant at byte 3 + 1
    v.slot[1] = 6;   // the check at byte 6
    v.slot[2] = 5;   // over bytes 0..4: 10 01 01 01 20
    v.check = SumCheck;
    EXPECT_EQ(Write(11, layout, v),
              (std::vector<uint8_t>{0x10, 0x01, 0x01, 0x01, 0x20, 0x01, 0x05, 0x00, 0x00, 0x33, 0x01}));
}

TEST(TablePage, NothingIsWrittenPastThePage)
{
    static const TableField fields[] = {
        TableConst(0, 2, 0x1111),
        TableConst(4, 2, 0x2222),                        // one byte past the page: left out whole
        TableText(3, "XYZ", 3),                          // the same
        TableConst(0, 5, 0x33),                          // no such width
        TableConst(0, 1, 0x44, TABLE_BE, TABLE_SLOTS),   // no such slot
        TableConst(0xFFFFFFFFu, 1, 0x55, TABLE_BE, 0),   // an offset that would wrap
        TableList(2, 2, TABLE_LE),                       // room for one entry of three
        TableCheck(0, 1, 1, TABLE_BE),                   // covers more than the page
    };
    static const TableLayout layout = TABLE_LAYOUT(0xEE, fields);
    const uint32_t blocks[] = {0xAB01, 0xAB02, 0xAB03};
    TableValues v;
    v.slot[0] = 3;
    v.slot[1] = 7;
    v.list = blocks;
    v.list_count = 3;
    v.check = SumCheck;
    TableResult r;
    EXPECT_EQ(Write(5, layout, v, &r), (std::vector<uint8_t>{0x11, 0x11, 0x01, 0xAB, 0xEE}));
    EXPECT_EQ(r.listed, 1u);
    EXPECT_EQ(r.left, 2u + 6u);   // two entries and six fields
    EXPECT_FALSE(r.Complete());
    // No page: nothing written, everything left out.
    r = TablePage::Write(nullptr, 5, layout, v);
    EXPECT_EQ(r.left, 8u + 3u);
}

// A patch changes only its fields: the page's other bytes stay as they were,
// and a field past the page is left out.
TEST(TablePage, APatchKeepsEveryOtherByte)
{
    static const TableField fields[] = {
        TableConst(1, 2, 0x0A0B, TABLE_LE),
        TableSlot(5, 1, 0),
        TableConst(7, 2, 0xCCDD),
    };
    static const TableLayout layout = TABLE_LAYOUT(0xFF, fields);
    TableValues v;
    v.slot[0] = 0x33;
    std::vector<uint8_t> page(8, 0x5A);
    TableResult r = TablePage::Patch(page.data(), 8, layout, v);
    EXPECT_EQ(page, (std::vector<uint8_t>{0x5A, 0x0B, 0x0A, 0x5A, 0x5A, 0x33, 0x5A, 0x5A}));
    EXPECT_EQ(r.left, 1u);
}

}   // namespace
