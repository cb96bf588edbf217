// "RBALGE25": image blocks shifted up by one, the table on block 0, the pool
// above block 1984 used from the top, the table page with its BCH spare.
#include <gtest/gtest.h>

#include <string>

#include "Bch.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

const uint32_t kRbaLge25 = 0x10F;

// D blocks of 4 pages, 2048 + 64 bytes, x16, the image as large as the device.
SchemeGeometry Lge(uint32_t dev_blocks)
{
    return WholeImage(dev_blocks);
}

void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// The table page from the layout: header, pairs, zeros; the spare chunks
// of the three zero sectors carry the parity of (512 x 00, 9 x FF).
std::vector<uint8_t> TablePage(uint32_t count, uint32_t next_free,
                               const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    std::vector<uint8_t> v(2112, 0x00);
    PutLe32(v, 0, 0x8192A5A7);
    PutLe32(v, 4, count);
    PutLe32(v, 8, next_free);
    for (size_t n = 0; n < pairs.size(); n++) {
        PutLe32(v, 12 + 8 * n, pairs[n].first);
        PutLe32(v, 16 + 8 * n, pairs[n].second);
    }
    const uint8_t zero_sector[7] = {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 9; k++)
            v[2048 + 16 * i + k] = 0xFF;
        for (int k = 0; k < 7; k++)
            v[2048 + 16 * i + 9 + k] = zero_sector[k];
    }
    // Sector 0 holds the header: its parity from the shared code over the
    // sector and the nine 0xFF bytes.
    std::vector<uint8_t> message(v.begin(), v.begin() + 512);
    message.insert(message.end(), 9, 0xFF);
    nand_calculate_ecc_BRCM_bch(message.data(), &v[2048 + 9]);
    return v;
}

TEST(RbaLge25, TheDeviceWithoutBadBlocks)
{
    SchemeHarness h(Lge(4096));
    BadBlockMgr* s = h.Build(kRbaLge25);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Logged(h.Host(), "Device Total Blocks=4096, Reserved Area Blocks = 2112"));
    EXPECT_TRUE(Logged(h.Host(), "User Block Start=1"));
    EXPECT_EQ(s->NumBlocksProgGet(), 1984u);
    EXPECT_TRUE(h.Host().Selected(1, 1976));
    for (uint32_t b : {1984u, 4095u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_FALSE(h.PowerUp({}));
    EXPECT_EQ(h.Translate(5), (Dev{{6, 6, 6, 6}}));
    EXPECT_EQ(h.Translate(1976), (Dev{{0, 0, 0, 0}}));
    EXPECT_EQ(h.Translate(1983), (Dev{{1984, 1984, 1984, 1984}}));

    ImagePageInfo win = h.Window(1976, 1);
    auto pd = h.Page(1976, 0, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(Bytes(pd.data[0], 12), (std::vector<uint8_t>{0xA7, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x0F, 0, 0}));
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(Bytes(pd.data[k], 2112), TablePage(0, 4095, {})) << k;
    // The rest of the table block is written nowhere.
    auto rest = h.Page(1976, 1, win);
    EXPECT_EQ(rest.mode, BadBlockMgr::DATA_MODE_COMMON);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(rest.data[k], nullptr);
}

TEST(RbaLge25, EverySocketGetsItsReplacementsAndItsTable)
{
    SchemeHarness h(Lge(2048));
    h.Build(kRbaLge25);
    // Socket 0: 2047 bad, passed over. Socket 2: device block 1984, the last
    // user block, takes the top of the pool. Socket 3: 2046 passed over.
    EXPECT_FALSE(h.PowerUp({{10, 2047}, {}, {1984}, {5, 6, 2046}}));
    EXPECT_EQ(h.Translate(9), (Dev{{2046, 10, 10, 10}}));
    EXPECT_EQ(h.Translate(4), (Dev{{5, 5, 5, 2047}}));
    EXPECT_EQ(h.Translate(5), (Dev{{6, 6, 6, 2045}}));
    EXPECT_EQ(h.Translate(1983), (Dev{{1984, 1984, 2047, 1984}}));

    ImagePageInfo win = h.Window(1976, 1);
    auto pd = h.Page(1976, 0, win);
    EXPECT_EQ(Bytes(pd.data[0], 2112), TablePage(2, 2045, {{10, 2046}}));
    EXPECT_EQ(Bytes(pd.data[1], 2112), TablePage(0, 2047, {}));
    EXPECT_EQ(Bytes(pd.data[2], 2112), TablePage(1, 2046, {{1984, 2047}}));
    EXPECT_EQ(Bytes(pd.data[3], 2112), TablePage(3, 2044, {{5, 2047}, {6, 2045}}));
    // Other blocks are the image's, the same for every socket.
    ImagePageInfo user = h.Window(0, 1);
    auto other = h.Page(0, 0, user);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Bytes(other.data[0], 2112), h.StampedPage(0, 0));
}

TEST(RbaLge25, ASocketWhosePoolRunsOutIsFailed)
{
    for (bool host_goes_on : {true, false}) {
        SCOPED_TRACE(host_goes_on);
        // Pool 1985..1987; 1987 and 1986 are bad, so 3 takes 1985 and 4
        // finds nothing left.
        SchemeHarness h(Lge(1988));
        h.Host().fail_answer_default = host_goes_on;
        h.Build(kRbaLge25);
        EXPECT_EQ(h.PowerUp({{}, {3, 4, 1986, 1987}, {3}}), !host_goes_on);
        EXPECT_TRUE(RefusedOnce(h.Host(), "No good reserved block left for block 4 on DUT3 \n", FailReport{6, 2, 0, 1, host_goes_on}));
        if (!host_goes_on)
            continue;
        EXPECT_EQ(h.Translate(2), (Dev{{3, 3, 1987, 3}}));
        ImagePageInfo win = h.Window(1976, 1);
        EXPECT_EQ(h.Page(1976, 0, win).data[1], nullptr);
    }
}

TEST(RbaLge25, ABadBlockZeroFailsTheSocket)
{
    SchemeHarness h(Lge(2048));
    h.Build(kRbaLge25);
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {0, 7}}));
    EXPECT_TRUE(Logged(h.Host(), "0 block is bad block on DUT1 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 8u);
}

TEST(RbaLge25, SetUpsThatCannotWorkAreRefused)
{
    std::vector<Refusal> cases = {
        {"image past the device", Lge(2048), {}, "Image blks exceed device blks"},
        {"no pool", Lge(1984), {}, "Device too small for the RBALGE25 reserved area"},
        {"1024-byte pages", Lge(2048), {}, "Only 2048-byte pages with a 64-byte spare area supported by this BBM"},
        {"short image", Lge(2048), {}, "Image blks too few for the RBALGE25 table block"},
    };
    cases[0].g.img_blocks = 2049;
    cases[2].g.main_words = 512;
    cases[3].g.img_blocks = 1983;
    ExpectRefusals(kRbaLge25, cases);
}

TEST(RbaLge25, TheBadBlockLimitFitsThePoolAndThePage)
{
    // A pool of 4 blocks: five bad user blocks are more than the list takes.
    SchemeGeometry g = Lge(1988);
    g.blk_bad_max = 80;
    SchemeHarness h(g);
    h.Build(kRbaLge25);
    h.PowerUp({{1, 2, 3, 4, 5}});
    EXPECT_TRUE(Logged(h.Host(), "To many bad blocks on Skt4, need:6 blocks"));
}

}   // namespace
