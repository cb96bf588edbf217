// "Lexmark RBA style": replacements counted down from the pool's end and
// followed as a chain, the descriptor and the list in block 0 in each swap
// mode with their sector codes, the read-back of the list page, and the
// verify budgets.
#include <gtest/gtest.h>

#include <string>

#include "Hamming.h"
#include "RemapTestSupport.h"

using namespace remaptest;

namespace {

// Id handed to Build to pick the scheme under test. The tests run one route: geometry and features
// first, then Build, then either PowerUp with one bad-block list per socket or a simulated
// read-back of the list page. Expected pages are put together here byte by byte from the stamped
// image and compared with what the scheme hands out for each socket, so a change of layout has to
// be made in both places.
const uint32_t kLexmark = 0xDE;

// 1024 blocks of 64 pages, 2048 + 64 bytes.
SchemeGeometry Lex(uint32_t data_width)
{
    // Page takes words, not bytes, so the sizes are divided by the bus width: x8 gives 2048 + 64
    // words, x16 gives 1024 + 32. The page stays 2112 bytes on both, which lets the tests use the
    // same byte offsets for either width.
    SchemeGeometry g = SchemeGeometry::Page(2048 * 8 / data_width, 64 * 8 / data_width, data_width);
    g.dev_blocks = g.img_blocks = 1024;
    g.pages_per_blk = 64;
    return g;
}

// Must run before Build, which is where missing or wrong features are refused. With 20 reserved
// blocks of 1024 the pool is 1004..1023. A test that needs another value sets it again after this
// call and before Build.
void Settings(SchemeHarness& h, uint32_t swap_mode = 2)
{
    h.Host().Set("Lex: Manufactory ID", 0x2C);
    h.Host().Set("Lex: Device ID", 0xDA);
    h.Host().Set("Lex: Number of Reserved blocks", 20);
    h.Host().Set("Lex: Data Swap Mode", swap_mode);
}

// The protected sector's spare quarter: 00, Q three times, E three times.
void PlaceCodes(std::vector<uint8_t>& page, uint32_t sector_at)
{
    // The codes are computed from the page as it stands, so every change to the sector's 512 bytes
    // has to come before this call. sector_at is a byte offset and a multiple of 512: 0 puts the
    // quarter at 2048, 1024 puts it at 2048 + 1024 / 512 * 16 = 2080.
    uint32_t e = 0;
    uint8_t q = 0;
    GenerateECCandCRC_512(&page[sector_at], &e, &q);
    uint8_t* quarter = &page[2048 + sector_at / 512 * 16];
    quarter[0] = 0x00;
    quarter[1] = quarter[2] = quarter[3] = q;
    // E goes out low byte first, three copies at quarter bytes 4..7, 8..11 and 12..15, which
    // together with the four bytes before them fill the quarter.
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 4; i++)
            quarter[4 + 4 * k + i] = static_cast<uint8_t>(e >> (8 * i));
}

// The list page read back as the engine hands it over: each bus word read
// as two bytes in bus order, high then low; on an 8-bit bus the byte read is
// the low one.
std::vector<uint16_t> AsWords(const uint8_t* page, size_t bytes, uint32_t data_width)
{
    const size_t words = data_width == 16 ? bytes / 2 : bytes;
    std::vector<uint16_t> w(words);
    // Filling through a byte pointer fixes the order in memory whatever the host's own byte order
    // is. A 2112-byte page becomes 1056 words on x16, and 2112 words on x8, where page byte k
    // lands in the second byte of word k and the first is 00.
    uint8_t* out = reinterpret_cast<uint8_t*>(w.data());
    for (size_t k = 0; k < words; k++) {
        out[2 * k] = data_width == 16 ? page[2 * k] : 0x00;
        out[2 * k + 1] = data_width == 16 ? page[2 * k + 1] : page[k];
    }
    return w;
}

TEST(Lexmark, TheDescriptorOfBlockZero)
{
    SchemeGeometry g = Lex(8);
    SchemeHarness h(g);
    Settings(h);
    BadBlockMgr* s = h.Build(kLexmark);
    ASSERT_NE(s, nullptr);
    // 1024 - 20 = 1004 blocks are programmed, so 1003 is the last one selected and 1004, the
    // bottom of the pool, the first one left out.
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_FALSE(h.Host().Selected(1, 1004));
    EXPECT_TRUE(h.Host().Selected(1, 1003));
    EXPECT_FALSE(h.PowerUp({}));
    ImagePageInfo win = h.Window(0, 1);
    auto pd = h.Page(0, 0, win);
    ASSERT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<uint8_t> want = h.StampedPage(0, 0);
    const uint8_t ids[12] = {0x2C, 0xDA, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08};
    std::copy(ids, ids + 12, want.begin() + 68);
    // The last four bytes read low byte first are 0x0001FC00 = 130048 = 63 * 2048 + 1024. That is
    // the place of the first list entry, page 63 at byte 1024, counted in main bytes from the
    // start of block 0.
    const uint8_t limits[8] = {0x08, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x01, 0x00};
    std::copy(limits, limits + 8, want.begin() + 104);
    const uint8_t main_bytes[4] = {0x00, 0x08, 0x00, 0x00};
    std::copy(main_bytes, main_bytes + 4, want.begin() + 132);
    // All three patches, at 68, 104 and 132, lie in the first 512 bytes, so the codes of sector 0
    // cover them and are placed last.
    PlaceCodes(want, 0);
    // The descriptor does not depend on a socket's bad blocks, so the four sockets must get
    // identical pages even though the mode is per socket.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(Bytes(pd.data[k], g.PageBytes()), want) << k;
    // The list page of a socket without bad blocks: the image, the 64 entries
    // the read-back looks at erased, the codes of its sector at 1024.
    want = h.StampedPage(0, 63);
    std::fill(want.begin() + 1024, want.begin() + 1280, 0xFF);
    PlaceCodes(want, 1024);
    EXPECT_EQ(Bytes(h.Page(0, 63, win).data[0], g.PageBytes()), want);
    // Other pages are the image's.
    EXPECT_EQ(h.Page(0, 30, win).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Lexmark, PairsInEachSwapModeAndTheReplacementChain)
{
    // An entry is the 32-bit value bad block << 16 | replacement, here 0x000503FF. Mode 0 stores
    // it high byte first, mode 2 low byte first, and mode 1 keeps the bad block in front but
    // stores each 16-bit half low byte first.
    struct Case {
        uint32_t mode;
        uint8_t pair[4];   // (5, 1023)
    } cases[] = {{0, {0x00, 0x05, 0x03, 0xFF}}, {1, {0x05, 0x00, 0xFF, 0x03}}, {2, {0xFF, 0x03, 0x05, 0x00}}};
    for (const Case& c : cases) {
        for (uint32_t width : {8u, 16u}) {
            SCOPED_TRACE(std::to_string(c.mode) + " x" + std::to_string(width));
            SchemeGeometry g = Lex(width);
            SchemeHarness h(g);
            Settings(h, c.mode);
            h.Build(kLexmark);
            // The pool is counted down for each socket on its own: 1023 is bad on socket 0 but
            // good on socket 1, where block 7 takes it directly.
            EXPECT_FALSE(h.PowerUp({{5, 1023}, {7}}));
            // 5 takes 1023, which is bad and takes 1022.
            EXPECT_EQ(h.Translate(5), (Dev{{1022, 5, 5, 5}}));
            EXPECT_EQ(h.Translate(7), (Dev{{7, 1023, 7, 7}}));
            ImagePageInfo win = h.Window(0, 1);
            auto pd = h.Page(0, 63, win);
            std::vector<uint8_t> want = h.StampedPage(0, 63);
            // 64 entries of 4 bytes are erased before the pairs go in, so unused entries read FF.
            // Bytes 1280..1535 keep the image's data, yet they belong to the same sector and count
            // in its codes.
            std::fill(want.begin() + 1024, want.begin() + 1280, 0xFF);
            std::copy(c.pair, c.pair + 4, want.begin() + 1024);
            // (1023, 1022)
            uint32_t v = 1023u << 16 | 1022u;
            // The chain's second link is 0x03FF03FE, low byte first FE 03 FF 03. Rearranged it
            // reads FF 03 FE 03 in mode 1 and 03 FF 03 FE in mode 0.
            uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            uint8_t f[4];
            if (c.mode == 2)
                f[0] = le[0], f[1] = le[1], f[2] = le[2], f[3] = le[3];
            else if (c.mode == 1)
                f[0] = le[2], f[1] = le[3], f[2] = le[0], f[3] = le[1];
            else
                f[0] = le[3], f[1] = le[2], f[2] = le[1], f[3] = le[0];
            std::copy(f, f + 4, want.begin() + 1028);
            PlaceCodes(want, 1024);
            EXPECT_EQ(Bytes(pd.data[0], g.PageBytes()), want);
        }
    }
}

// A round trip: the pages made for programming are turned into bus words and given back to the
// same scheme, which must find exactly the blocks passed to PowerUp. Replacements such as 1022
// must not come back as bad.
TEST(Lexmark, TheListPageReadBackGivesTheRecordedBadBlocks)
{
    for (uint32_t mode : {0u, 1u, 2u}) {
        for (uint32_t width : {8u, 16u}) {
            SCOPED_TRACE(std::to_string(mode) + " x" + std::to_string(width));
            SchemeGeometry g = Lex(width);
            SchemeHarness h(g);
            Settings(h, mode);
            BadBlockMgr* s = h.Build(kLexmark);
            EXPECT_FALSE(h.PowerUp({{5, 1023}, {}, {300}}));
            ImagePageInfo win = h.Window(0, 1);
            auto pd = h.Page(0, 63, win);
            // Socket 3 reads a blank chip.
            std::vector<uint8_t> blank(g.PageBytes(), 0xFF);
            std::vector<std::vector<uint16_t>> words = {
                AsWords(pd.data[0], g.PageBytes(), width), AsWords(pd.data[1], g.PageBytes(), width),
                AsWords(pd.data[2], g.PageBytes(), width), AsWords(blank.data(), blank.size(), width)};
            // These pointers reach into the vectors of words, which must stay alive and unchanged
            // until the analysis is done.
            uint16_t* read[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};

            EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
            // 0xEE is none of the expected values, so an entry that is never written fails the
            // comparison below; good blocks have to be set to 0 explicitly.
            std::vector<uint8_t> info(1024, 0xEE);
            // Nothing read yet: the engine scans the marks.
            EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
            int block = -1, page = -1;
            EXPECT_EQ(s->BB_TableGetNumPages(), 1);
            EXPECT_EQ(s->BB_TableQueryPage(0, block, page), 1);
            EXPECT_EQ(block, 0);
            EXPECT_EQ(page, 63);
            EXPECT_EQ(s->BB_TableAnalyzeResult(0, read), 1);
            ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
            for (uint32_t b = 0; b < 1024; b++) {
                // One byte per block with one bit per socket: bit 0 for socket 0, which lists 5
                // and 1023, and bit 2, value 4, for socket 2, which lists 300.
                uint8_t bits = 0;
                if (b == 5 || b == 1023)
                    bits = 1;
                if (b == 300)
                    bits = 4;
                ASSERT_EQ(info[b], bits) << b;
            }
        }
    }
}

TEST(Lexmark, ARecordedBlockPastTheDeviceFailsItsSocket)
{
    SchemeGeometry g = Lex(16);
    SchemeHarness h(g);
    Settings(h);
    BadBlockMgr* s = h.Build(kLexmark);
    std::vector<uint8_t> page(g.PageBytes(), 0xFF);
    // Mode 2: (1024, 0) as FF FF 00 04 would be skipped; (1030, 7) is not.
    const uint8_t entry[4] = {0x07, 0x00, 0x06, 0x04};
    std::copy(entry, entry + 4, page.begin() + 1024);
    std::vector<uint16_t> bad = AsWords(page.data(), page.size(), 16);
    std::vector<uint8_t> blank(g.PageBytes(), 0xFF);
    std::vector<uint16_t> clean = AsWords(blank.data(), blank.size(), 16);
    // The faulty list sits at index 1. Messages number the sockets downwards from DUT4 for index
    // 0, so index 1 appears as DUT3 in the log and as mask 1 << 1 = 2 in the report.
    uint16_t* read[4] = {clean.data(), bad.data(), clean.data(), clean.data()};
    s->BB_InitialHandleBBMark();
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, read), 1);
    EXPECT_TRUE(Logged(h.Host(), "Recorded bad block 1030 is outside the device on DUT3 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    std::vector<uint8_t> info(1024, 0);
    ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    // The analysis still counts as done and the info is handed out, but the entry past the device
    // leaves no mark on any of the 1024 blocks.
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 1024);
}

TEST(Lexmark, VerifyBudgets)
{
    SchemeHarness h(Lex(16));
    Settings(h);
    h.Host().Set("No Error Bits Area: Start Block", 10);
    h.Host().Set("No Error Bits Area: Num Blocks", 2);
    h.Host().Set("Max Error Bits Per Block", 6);
    BadBlockMgr* s = h.Build(kLexmark);
    EXPECT_TRUE(Logged(h.Host(), "Only #6 error-bits allowed at maximum per block\n"));
    EXPECT_TRUE(Logged(h.Host(), "#2 Block(s) from #10 DO NOT allow error-bits\n"));
    // Start 10 and count 2 cover blocks 10 and 11 only. Their neighbours 9 and 12 check both edges
    // of the range.
    for (int b : {9, 12})
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(b), -1) << b;
    for (int b : {10, 11})
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(b), 0) << b;
    EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(3), 6);
}

TEST(Lexmark, TooManyBadBlocksRefuseTheSocketWhichThenStaysInPlace)
{
    SchemeGeometry g = Lex(16);
    // Three bad blocks stay well under this limit of 30, so the refusal comes from the reserve
    // count of 2 set below, the number the message names.
    g.blk_bad_max = 30;
    SchemeHarness h(g);
    Settings(h);
    h.Host().Set("Lex: Number of Reserved blocks", 2);
    h.Build(kLexmark);
    EXPECT_FALSE(h.PowerUp({{}, {3, 4, 5}}));
    EXPECT_TRUE(Logged(h.Host(), "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"));
    EXPECT_EQ(h.Translate(3), (Dev{{3, 3, 3, 3}}));
}

TEST(Lexmark, SetUpsThatCannotWorkAreRefused)
{
    // Each case alters the working set-up of Settings; the value ~0u means the feature is removed,
    // not set. The pool needs Next - Reserved >= 0, so 19 fails with 20 reserved. The list starts
    // at byte 1024 with 4 bytes per entry: 257 entries need 1028 bytes where the page has 1024
    // left, and the read-back covers 64 entries, so 65 are too many once it is switched on.
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::map<std::string, uint32_t> features;
        std::string text;
    } cases[] = {
        {"no manufacturer", Lex(16), {{"Lex: Manufactory ID", ~0u}}, "Missed Special Feature 'Lex: Manufactory ID'"},
        {"no device", Lex(16), {{"Lex: Device ID", ~0u}}, "Missed Special Feature 'Lex: Device ID'"},
        {"no reserve",
         Lex(16),
         {{"Lex: Number of Reserved blocks", ~0u}},
         "Missed Special Feature 'Lex: Number of Reserved blocks'"},
        {"reserve past the device",
         Lex(16),
         {{"Lex: Number of Reserved blocks", 1025}},
         "the value of 'Lex: Number of Reserved blocks' is over range!"},
        {"pool past the device",
         Lex(16),
         {{"Lex: Next Block of Reserved Area", 1025}},
         "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        {"pool below block 0",
         Lex(16),
         {{"Lex: Next Block of Reserved Area", 19}},
         "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        {"1024-byte pages",
         SchemeGeometry::Page(512, 16, 16),
         {},
         "Lex: only 512- and 2048-byte pages supported by this BBM"},
        {"list past the read-back",
         Lex(16),
         {{"Lex: Number of Reserved blocks", 65}, {"bad block detection", 1}},
         "No Enough space for the BB table\n"},
        {"list past its page",
         Lex(16),
         {{"Lex: Number of Reserved blocks", 257}},
         "No Enough space for the BB table\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        Settings(h);
        for (const auto& f : c.features) {
            if (f.second == ~0u)
                h.Host().features.erase(f.first);
            else
                h.Host().Set(f.first, f.second);
        }
        EXPECT_TRUE(RefusesSetUp(h, kLexmark, c.text));
    }
    // 64 entries with the read-back, 256 without: accepted.
    for (uint32_t r : {64u, 256u}) {
        // Both counts sit exactly on their limit: 64 * 4 = 256 bytes end at 1280, where the
        // read-back stops, and 256 * 4 = 1024 bytes end at 2048, the end of the main area.
        SchemeHarness h(Lex(16));
        Settings(h);
        h.Host().Set("Lex: Number of Reserved blocks", r);
        if (r == 64)
            h.Host().Set("bad block detection", 1);
        EXPECT_EQ(CatchHostFault([&] { h.Build(kLexmark); }).code, 0u) << r;
    }
}

}   // namespace
