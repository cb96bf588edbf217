// The two-copy bad-block table schemes through BadBlockMgr, on the page form
// they support (2048 + 64 bytes, 8-bit): the copies byte for byte, their
// blocks by the backward skip, the data placement and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;
const uint32_t kNone = 0xFFFFFFFFu;

// The 16-bit code of 256 bytes, bit by bit: p = 8 * byte + bit of each 1
// bit; bits 0..10 the XOR of the p, bit 12 the parity of the 1 bits with bit
// 0 of p clear, bit 13 with bit 1 clear, bit 15 of those whose bits 2..10
// hold an even number of ones.
uint16_t RefCode(const uint8_t* d)
{
    uint32_t x = 0, e0 = 0, e1 = 0, ev = 0;
    for (uint32_t p = 0; p < 2048; p++) {
        if (((d[p / 8] >> (p % 8)) & 1) == 0)
            continue;
        x ^= p;
        e0 ^= (p & 1) == 0;
        e1 ^= (p & 2) == 0;
        ev ^= (__builtin_popcount(p >> 2) & 1) == 0;
    }
    return static_cast<uint16_t>(x | e0 << 12 | e1 << 13 | ev << 15);
}

TEST(SgBbtCode, ReferenceVectors)
{
    std::vector<uint8_t> d(256, 0);
    EXPECT_EQ(RefCode(d.data()), 0x0000);
    d[0] = 'a';
    d[1] = 'b';
    d[2] = 'c';
    EXPECT_EQ(RefCode(d.data()), 0xB00B);
    std::fill(d.begin(), d.end(), 0);
    d[0] = 1;
    EXPECT_EQ(RefCode(d.data()), 0xB000);
}

SchemeGeometry SgGeometry()
{
    SchemeGeometry g = SchemeGeometry::Page(2048, 64, 8);
    g.dev_blocks = 4096;
    g.img_blocks = 4096;
    return g;
}

// A copy's two pages as laid out, with the codes of the reference.
std::vector<uint8_t> CopyPages(uint32_t index, uint32_t count, const std::vector<uint32_t>& bad)
{
    std::vector<uint8_t> v(2 * 2112, 0xFF);
    const uint8_t head[20] = {'B', 'B', 'T', 0, 0, 0, 0, 0, static_cast<uint8_t>(index), 0, 0, 0, 0, 2, 0, 0,
                              static_cast<uint8_t>(count), 0, 0, 0};
    std::copy(head, head + 20, v.begin());
    std::fill(v.begin() + 20, v.begin() + 31, 0);
    for (uint32_t b : bad)
        v[2112 + b / 4] = static_cast<uint8_t>(v[2112 + b / 4] & ~(3u << (2 * (b % 4))));
    for (uint32_t pg = 0; pg < 2; pg++)
        for (uint32_t m = 0; m < 8; m++) {
            uint16_t c = RefCode(&v[pg * 2112 + 256 * m]);
            v[pg * 2112 + 2048 + 2 * m] = static_cast<uint8_t>(c);
            v[pg * 2112 + 2048 + 2 * m + 1] = static_cast<uint8_t>(c >> 8);
        }
    return v;
}

std::vector<uint8_t> PagesOf(SchemeHarness& h, uint32_t block, int s)
{
    ImagePageInfo win = h.Window(block, 1);
    std::vector<uint8_t> v;
    for (uint32_t p = 0; p < 2; p++) {
        SchemeHarness::PageData pd = h.Page(block, p, win);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        if (pd.data[s] == nullptr)
            return {};
        v.insert(v.end(), pd.data[s], pd.data[s] + 2112);
    }
    return v;
}

// Bad blocks 10 and 4095: copy A on 4094, copy B on 4093; page 1 byte 2 is
// 0xCF, byte 1023 0x3F; the count is 2. A clean socket has them on 4095
// and 4094 with page 1 all 0xFF.
TEST(SgBbt, CopiesByteForByte)
{
    for (uint32_t id : {227u, 244u}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SgGeometry());
        if (id == 244) {
            for (uint32_t n = 1; n <= 16; n++) {
                std::string base = "QMP Partition " + std::to_string(n) + " ";
                h.Host().Set(base + "Start", n == 1 ? 0 : kNone);
                h.Host().Set(base + "End", n == 1 ? 99 : kNone);
                h.Host().Set(base + "Length", n == 1 ? 90 : 0);
                h.Host().Set(base + "Attribute", 0);
            }
        }
        ASSERT_NE(h.Build(id), nullptr);
        EXPECT_EQ(h.MarkOffset(), 48u);
        EXPECT_FALSE(h.PowerUp({{10, 4095}, {}, {}, {}}));
        EXPECT_EQ(h.Translate(4095), (Dev{4094, 4095, 4095, 4095}));
        EXPECT_EQ(h.Translate(4094), (Dev{4093, 4094, 4094, 4094}));
        EXPECT_EQ(h.Translate(10), (Dev{11, 10, 10, 10}));
        std::vector<uint8_t> a = CopyPages(0, 2, {10, 4095});
        EXPECT_EQ(a[2112 + 2], 0xCF);
        EXPECT_EQ(a[2112 + 1023], 0x3F);
        EXPECT_TRUE(PagesOf(h, 4095, 0) == a);
        EXPECT_TRUE(PagesOf(h, 4094, 0) == CopyPages(1, 2, {10, 4095}));
        EXPECT_TRUE(PagesOf(h, 4095, 1) == CopyPages(0, 0, {}));
        EXPECT_TRUE(PagesOf(h, 4094, 3) == CopyPages(1, 0, {}));
    }
}

// 227's data skip from block 0 up to device blocks - most bad blocks; the
// blocks between the data and the table have no device block. A socket
// whose data would reach a copy sits out alone.
TEST(SgBbt, DataAndTheCopies)
{
    SchemeHarness h(SgGeometry());
    ASSERT_NE(h.Build(227), nullptr);
    EXPECT_FALSE(h.PowerUp({{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6}, {}, {}}));
    EXPECT_TRUE(std::find(h.Host().evtlog.begin(), h.Host().evtlog.end(),
                          "Data reaches the bad-block table on Skt4") != h.Host().evtlog.end());
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 1u);
    EXPECT_EQ(h.Translate(4087), (Dev{4094, 4093, 4087, 4087}));
    EXPECT_EQ(h.Translate(4088), (Dev{kNone, kNone, kNone, kNone}));
    ImagePageInfo win = h.Window(4088, 1);
    SchemeHarness::PageData pd = h.Page(4088, 0, win);
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(pd.data[s], nullptr);
}

// 244: only the data ranges and the table blocks are selected.
TEST(SgBbt, PartitionsSelectOnlyTheirData)
{
    SchemeHarness h(SgGeometry());
    for (uint32_t n = 1; n <= 16; n++) {
        std::string base = "QMP Partition " + std::to_string(n) + " ";
        uint32_t start = n == 1 ? 0 : n == 2 ? 10 : kNone;
        h.Host().Set(base + "Start", start);
        h.Host().Set(base + "End", n == 1 ? 9 : n == 2 ? 4000 : kNone);
        h.Host().Set(base + "Length", n == 1 ? 8 : n == 2 ? 100 : 0);
        h.Host().Set(base + "Attribute", 0);
    }
    ASSERT_NE(h.Build(244), nullptr);
    for (uint32_t b = 0; b < 4096; b++) {
        bool want = b < 8 || (b >= 10 && b < 110) || b >= 4094;
        ASSERT_EQ(h.Host().Selected(1, b), want) << b;
    }
    EXPECT_FALSE(h.PowerUp({{}, {}, {3}, {}}));
    EXPECT_EQ(h.Translate(3), (Dev{3, 3, 4, 3}));
    EXPECT_EQ(h.Translate(12), (Dev{12, 12, 12, 12}));
}

TEST(SgBbt, Refusals)
{
    {
        SchemeHarness h(SchemeGeometry::Small());
        HostFault f = CatchHostFault([&] { h.Construct(227); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "Not supported NAND GEOMETRY ");
    }
    {
        SchemeHarness h(SgGeometry());
        h.Host().work_space.resize(33791);
        HostFault f = CatchHostFault([&] { h.Build(227); });
        EXPECT_EQ(f.code, 545u);
        EXPECT_EQ(f.text, "Work Space not large enough, check Database !!!");
    }
    {
        SchemeHarness h(SgGeometry());
        for (uint32_t n = 1; n <= 16; n++) {
            std::string base = "QMP Partition " + std::to_string(n) + " ";
            h.Host().Set(base + "Start", n == 1 ? 0 : kNone);
            h.Host().Set(base + "End", n == 1 ? 4095 : kNone);
            h.Host().Set(base + "Length", n == 1 ? 4095 : 0);
            h.Host().Set(base + "Attribute", 0);
        }
        HostFault f = CatchHostFault([&] { h.Build(244); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "Partition 0 data reach the table blocks.");
    }
}

}   // namespace
