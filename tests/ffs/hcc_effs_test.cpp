// "Skip HCC EFFS" through BadBlockMgr in the scheme harness: its two codes
// against worked values and bit-by-bit references, the page-form refusals
// and a list too long for the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Crc.h"
#include "Hamming.h"
#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

const uint32_t kId = 166;

// The page's CRC bit by bit: lowest bit of each byte first, reflected
// polynomial 0x84088000, register from 1, no final XOR.
uint32_t RefCrc(const std::vector<uint8_t>& d)
{
    uint32_t crc = 1;
    for (uint8_t byte : d)
        for (int k = 0; k < 8; k++) {
            uint32_t bit = (byte >> k) & 1u;
            crc = ((crc ^ bit) & 1u) ? (crc >> 1) ^ 0x84088000u : crc >> 1;
        }
    return crc;
}

// The ECC word bit by bit: the XOR of 0xFFFF * (k + 1) over every set bit k,
// bits numbered within 32-bit words built low byte first.
uint32_t RefEcc(const std::vector<uint8_t>& d)
{
    uint32_t r = 0;
    for (size_t w = 0; w + 4 <= d.size(); w += 4) {
        uint32_t v = d[w] | d[w + 1] << 8 | d[w + 2] << 16 | static_cast<uint32_t>(d[w + 3]) << 24;
        for (uint32_t i = 0; i < 32; i++)
            if (v >> i & 1u)
                r ^= 0xFFFFu * static_cast<uint32_t>(8 * w + i + 1);
    }
    return r;
}

TEST(HccEffs, CodesGiveTheWorkedValues)
{
    std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::vector<uint8_t> ff(2040, 0xFF);
    EXPECT_EQ(kCrc32HccEffs.Compute(digits.data(), digits.size()), 0x04FC6C0Au);
    EXPECT_EQ(RefCrc(digits), 0x04FC6C0Au);
    EXPECT_EQ(kCrc32HccEffs.Compute(ff.data(), ff.size()), 0xC84FE713u);
    EXPECT_EQ(RefCrc(ff), 0xC84FE713u);

    std::vector<uint8_t> magic(64, 0x00);
    magic[0] = 0x42;
    magic[1] = 0x23;
    magic[2] = 0x1A;
    magic[3] = 0xBB;
    EXPECT_EQ(CalculateECC_SpareArea(magic.data(), magic.size()), 0x00190019u);   // stored 19 00 19 00
    EXPECT_EQ(RefEcc(magic), 0x00190019u);
    std::vector<uint8_t> mixed(2048);
    for (size_t i = 0; i < mixed.size(); i++)
        mixed[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(CalculateECC_SpareArea(mixed.data(), mixed.size()), RefEcc(mixed));
    EXPECT_EQ(kCrc32HccEffs.Compute(mixed.data(), mixed.size()), RefCrc(mixed));
}

// Page forms the layout cannot take stop the set-up with 553 naming them.
TEST(HccEffs, PageFormsWithoutRoomAreRefused)
{
    struct Case {
        const char* name;
        SchemeGeometry geo;
        const char* text;
    } cases[] = {
        {"4096-byte main area", SchemeGeometry::Page(2048, 64, 16),
         "HCC EFFS: the bad-block page needs a 2048-byte main area and 12 spare bytes, the device has 4096 and 128"},
        {"512-byte main area", SchemeGeometry::Page(512, 16, 8),
         "HCC EFFS: the bad-block page needs a 2048-byte main area and 12 spare bytes, the device has 512 and 16"},
        {"8 spare bytes", SchemeGeometry::Page(1024, 4, 16),
         "HCC EFFS: the bad-block page needs a 2048-byte main area and 12 spare bytes, the device has 2048 and 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.geo);
        HostFault f = CatchHostFault([&] { h.Build(kId); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    // The smallest form that fits: 2048 + 12 bytes on an 8-bit bus.
    SchemeHarness h(SchemeGeometry::Page(2048, 12, 8));
    HostFault f = CatchHostFault([&] { h.Build(kId); });
    EXPECT_EQ(f.code, 0u) << f.text;
}

// 1019 listed blocks fill bytes 10..2047 exactly; 1020 refuse the socket,
// which is handed no page, while the others get theirs.
TEST(HccEffs, ListLongerThanThePageRefusesTheSocket)
{
    SchemeGeometry g;
    g.dev_blocks = 4096;
    g.img_blocks = 8;
    g.blk_bad_max = 1100;
    SchemeHarness h(g);
    ASSERT_NE(h.Build(kId), nullptr);
    std::vector<uint32_t> fits, over;
    for (uint32_t b = 0; b < 1019; b++)
        fits.push_back(2 + 2 * b);
    over = fits;
    over.push_back(3000);
    EXPECT_FALSE(h.PowerUp({fits, over, {}, {}}));
    EXPECT_EQ(h.Host().evtlog.back(), "HCC EFFS: 1020 bad blocks, the bad-block page holds 1019, on Skt3");
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    ImagePageInfo win = h.Window(0, 1);
    testsupport::SchemeHarness::PageData pd = h.Page(0, g.pages_per_blk - 1, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(pd.data[1], nullptr);
    ASSERT_NE(pd.data[0], nullptr);
    const uint8_t* p = pd.data[0];
    EXPECT_EQ(p[8], 0xFB);   // 1019 = 0x03FB
    EXPECT_EQ(p[9], 0x03);
    EXPECT_EQ(p[2046], (2 + 2 * 1018) & 0xFF);   // 2038 = 0x07F6
    EXPECT_EQ(p[2046], 0xF6);
    EXPECT_EQ(p[2047], 0x07);
    EXPECT_EQ(p[2048], 0xFF);
    EXPECT_EQ(p[2056], 0x53);
    ASSERT_NE(pd.data[2], nullptr);
    EXPECT_EQ(pd.data[2][8], 0x00);
    // Every other page is the image's, common to all sockets.
    pd = h.Page(0, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_TRUE(std::vector<uint8_t>(pd.data[0], pd.data[0] + g.PageBytes()) == h.StampedPage(0, 0));
}

}  // namespace
