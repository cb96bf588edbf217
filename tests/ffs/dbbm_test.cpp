// The FlashFX 3.3 "dBBM5.00" header schemes: "Datalight FlashFX Pro 3.3"
// (206), "FlashFX Pro 3.3 with BCM5892" (208) and "Datalight FlashFX Tera"
// (263), on this device's geometry (4096 blocks of 64 pages of 2048 + 64
// bytes, 16-bit).
#include <gtest/gtest.h>

#include "FfsTestSupport.h"
#include "Hamming.h"

using ffstest::Bytes;
using ffstest::DbbmMain;
using ffstest::HeaderPage;
using ffstest::Le;
using ffstest::Logged;
using ffstest::Swapped;
using testsupport::CatchHostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

const uint32_t kV33 = 206, kBcm = 208, kTera = 263;
const size_t kPB = 2112, kMB = 2048;

TEST(Ffx33, HeaderOnTheSecondHighestGoodBlock)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kV33);
    EXPECT_TRUE(Logged(h.Host(), "Please note the blocks from #4000 to #4095 of data file will be truncated as this "
                                 "is bad block reserved area!\n"));
    EXPECT_TRUE(h.Host().Selected(1, 3999));
    EXPECT_FALSE(h.Host().Selected(1, 4000));
    EXPECT_FALSE(h.Host().Selected(1, 4095));
    EXPECT_TRUE(h.Host().Selected(1, 4094));
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4096u);
    EXPECT_FALSE(h.PowerUp({{}, {7, 4095}, {}, {}}));
    auto hdr = h.Translate(4094);
    EXPECT_EQ(hdr[0], 4094u);
    EXPECT_EQ(hdr[1], 4093u);
    EXPECT_EQ(h.Translate(7)[1], 4092u);
    EXPECT_EQ(h.Translate(7)[0], 7u);

    ImagePageInfo win = h.Window(4094, 1);
    auto p = h.Page(4094, 0, win);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const std::vector<uint8_t> image = h.StampedPage(4094, 0);
    EXPECT_EQ(Bytes(p.data[0], kPB),
              HeaderPage(DbbmMain(98, 4095, 0xE6BB86B6u, {{0, 0x10000FFFu}, {1, 0x10000FFEu}}), image));
    EXPECT_EQ(
        Bytes(p.data[1], kPB),
        HeaderPage(DbbmMain(98, 4094, 0x9825CBDDu, {{0, 4095}, {1, 0x10000FFEu}, {2, 0x10000FFDu}, {3, 7}}), image));
    // The signature in the 16-bit form.
    EXPECT_EQ(Bytes(p.data[0], 8), (std::vector<uint8_t>{0x42, 0x64, 0x4D, 0x42, 0x2E, 0x35, 0x30, 0x30}));
    // The header fits page 0; page 1 is the image's.
    auto p1 = h.Page(4094, 1, win);
    EXPECT_EQ(p1.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Bytes(p1.data[0], kPB), h.StampedPage(4094, 1));
}

TEST(Ffx33, SerialNumberChangesTheCrc)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Host().Set("Serial Number", 0x12345678);
    h.Build(kV33);
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
    ImagePageInfo win = h.Window(4094, 1);
    std::vector<uint8_t> logical = Swapped(Bytes(h.Page(4094, 0, win).data[0], kMB));
    EXPECT_EQ(logical[8], 0x78);
    EXPECT_EQ(logical[11], 0x12);
    EXPECT_NE(std::vector<uint8_t>(logical.begin() + 44, logical.begin() + 48),
              (std::vector<uint8_t>{0xB6, 0x86, 0xBB, 0xE6}));
}

TEST(Ffx33, SocketsWithoutHeaderOrReplacementAreRefused)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Host().Set("BB: max allowed", 4);   // reserve 4092 .. 4095
    h.Build(kV33);
    EXPECT_FALSE(h.PowerUp({{4094, 4095}, {4093, 4094, 4095}, {10, 11, 4093}, {10, 4093}}));
    EXPECT_TRUE(Logged(h.Host(), "FAILED to found m_HeaderPhyBlock at dut1"));
    EXPECT_TRUE(Logged(h.Host(), "FAILED to found replacement block at dut2"));
    ASSERT_EQ(h.Host().fail_reports.size(), 2u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    EXPECT_EQ(h.Host().fail_reports[1].skt_mask, 4u);
    auto hdr = h.Translate(4094);
    EXPECT_EQ(hdr[0], 4092u);
    EXPECT_EQ(hdr[3], 4094u);
    EXPECT_EQ(h.Translate(10)[3], 4092u);
    EXPECT_EQ(h.Translate(10)[2], 10u);   // refused: no replacement kept
}

TEST(Ffx33, GeometriesWithoutAHeaderBlockAreRefused)
{
    for (uint32_t img : {0u, 1u, 4097u}) {
        SCOPED_TRACE(img);
        SchemeGeometry g = SchemeGeometry::Device();
        g.img_blocks = img;
        SchemeHarness h(g);
        auto f = CatchHostFault([&] { h.Build(kV33); });
        EXPECT_EQ(f.code, 553u);
    }
}

// The BCM5892 spare in logical order, then back to the bus form.
std::vector<uint8_t> Bcm5892Page(std::vector<uint8_t> page, uint32_t ecc_at)
{
    std::vector<uint8_t> l = Swapped(page);
    uint8_t* spare = l.data() + kMB;
    spare[1] = 0x0F;
    const uint8_t tag[4] = {0x42, 0x64, 0xD9, 0x12};
    std::copy(tag, tag + 4, spare + 2);
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t e = NANDCalcSwEcc(l.data() + 512 * k, 512);
        spare[ecc_at + 3 * k] = static_cast<uint8_t>(~e);
        spare[ecc_at + 3 * k + 1] = static_cast<uint8_t>(~(e >> 8));
        spare[ecc_at + 3 * k + 2] = static_cast<uint8_t>(~(e >> 16));
    }
    std::vector<uint8_t> block(512, 0xFF);
    std::copy(spare, spare + 32, block.begin());
    uint32_t t = NANDCalcSwEcc(block.data(), 512);
    uint8_t c1 = static_cast<uint8_t>(~(t >> 8)), c2 = static_cast<uint8_t>(~(t >> 16));
    spare[ecc_at + 12] = static_cast<uint8_t>(~t);
    spare[ecc_at + 13] = static_cast<uint8_t>((c1 >> 4) | ((c2 << 4) & 0xF0));
    return Swapped(l);
}

TEST(Ffx33Bcm5892, TagStatusAndCodesInTheHeaderSpare)
{
    struct Case {
        const char* what;
        int setting;   // -1: none
        uint32_t ecc_at;
        const char* warning;
    } cases[] = {
        {"default position", -1, 32, nullptr},
        {"the highest accepted", 50, 50, nullptr},
        {"past the limit", 51, 32, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SchemeGeometry::Device());
        if (c.setting >= 0)
            h.Host().Set("ECC store from", static_cast<uint32_t>(c.setting));
        h.Build(kBcm);
        if (c.warning) {
            EXPECT_TRUE(Logged(h.Host(), c.warning));
        }
        EXPECT_TRUE(
            Logged(h.Host(), "ECC result store from #" + std::to_string(c.ecc_at) + " byte of spare area, 0 based.\n"));
        EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
        ImagePageInfo win = h.Window(4094, 1);
        auto p = h.Page(4094, 0, win);
        std::vector<uint8_t> plain =
            HeaderPage(DbbmMain(98, 4095, 0xE6BB86B6u, {{0, 0x10000FFFu}, {1, 0x10000FFEu}}), h.StampedPage(4094, 0));
        EXPECT_EQ(Bytes(p.data[0], kPB), Bcm5892Page(plain, c.ecc_at));
    }
}

TEST(FlashFxTera, HeaderOnTheLastImageBlock)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Host().Set("ECC store from", 32);
    h.Build(kTera);
    EXPECT_TRUE(h.Host().Selected(1, 4095));
    EXPECT_FALSE(h.Host().Selected(1, 4094));
    EXPECT_FALSE(h.Host().Selected(1, 4016));
    EXPECT_TRUE(h.Host().Selected(1, 4015));
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
    EXPECT_EQ(h.Translate(4095)[0], 4094u);
    ImagePageInfo win = h.Window(4095, 1);
    auto p = h.Page(4095, 0, win);
    std::vector<uint8_t> want = Swapped(
        HeaderPage(DbbmMain(82, 4095, 0xDFC13806u, {{0, 0x10000FFFu}, {1, 0x10000FFEu}}), h.StampedPage(4095, 0)));
    uint8_t* spare = want.data() + kMB;
    spare[0] = 0xFF;
    spare[1] = 0x0F;
    const uint8_t tag[4] = {0x42, 0x64, 0xD9, 0x12};
    std::copy(tag, tag + 4, spare + 2);
    spare[44] = 0xC2;
    spare[45] = 0xC2;
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t e = NANDCalcSwEcc(want.data() + 512 * k, 512);
        for (uint32_t i = 0; i < 3; i++)
            spare[32 + 3 * k + i] = static_cast<uint8_t>(~(e >> (8 * i)));
    }
    EXPECT_EQ(Bytes(p.data[0], kPB), Swapped(want));
}

TEST(FlashFxTera, EccPositionIsRequiredAndBounded)
{
    {
        SchemeHarness h(SchemeGeometry::Device());
        auto f = CatchHostFault([&] { h.Build(kTera); });
        EXPECT_EQ(f.code, 545u);
        EXPECT_EQ(f.text, "<<ECC store from>> missed, check Database !!!");
    }
    {
        SchemeHarness h(SchemeGeometry::Device());
        h.Host().Set("ECC store from", 53);   // 53 + 12 > 64
        auto f = CatchHostFault([&] { h.Build(kTera); });
        EXPECT_EQ(f.code, 553u);
    }
    {
        SchemeHarness h(SchemeGeometry::Device());
        h.Host().Set("ECC store from", 52);
        auto f = CatchHostFault([&] { h.Build(kTera); });
        EXPECT_EQ(f.code, 0u);
    }
}

}   // namespace
