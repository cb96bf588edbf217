// The FlashFX 3.0 header schemes: "Datalight FlashFX Pro 3.0" (76), "FlashFX
// Pro 4.1" (210) and its OMAP form (212), "FlashFX Pro 3.0 with MarvelECC"
// (142) and "TI X-Loader and FFX3.0" (141), on this device's geometry
// (4096 blocks of 64 pages of 2048 + 64 bytes, 16-bit).
#include <gtest/gtest.h>

#include "FfsTestSupport.h"
#include "Hamming.h"

using ffstest::Bytes;
using ffstest::Ffx3Logical;
using ffstest::Logged;
using ffstest::Swapped;
using testsupport::CatchHostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

// Builds the FlashFX header schemes in a harness and compares block translation, header pages, log
// lines and refusals with values worked out by hand. Build sets up the scheme and can already
// refuse its settings; PowerUp then takes one bad-block list per socket, and the tests ask for
// translations and pages after it. The two header blocks follow the user blocks in the image and
// land on an adjacent good pair at the top of the device, with replacements for bad user blocks
// below them. A list's position is also the socket's index in the translated blocks and page data.
const uint32_t kFfx30 = 76, kFfx41 = 210, kOmap = 212, kMvecc = 142, kTi = 141;
const size_t kPB = 2112, kMB = 2048;

// The header fields of the 3.0 family here: 4000 user blocks (six ones:
// bit 31 set), block code 17 (two ones: bit 15 set), reserve 96 (two ones).
std::vector<uint8_t> Header76(int copy, const std::map<uint32_t, uint32_t>& entries)
{
    return Swapped(Ffx3Logical(kPB, kMB, copy, 0x80000FA0u, 0x8011, 0x8060, entries));
}

// Entry i describes device block 4095 - i. 0x7FFFFFFF marks a header block, so without bad blocks
// the pair on 4095 and 4094 fills entries 0 and 1.
const std::map<uint32_t, uint32_t> kNoBad = {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}};
// Blocks 5 and 4095 bad: entry 0 is the unusable 4095, entries 1 and 2 are the pair on 4094 and
// 4093, and entry 3 says that 4092 replaces block 5. Bit 31 is set there because 5 has two ones,
// the same parity rule as in the header fields.
const std::map<uint32_t, uint32_t> kBad5Top = {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x80000005}};

TEST(Ffx30, HeaderPairPerSocketAndReplacements)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kFfx30);
    // The reserve R is 4096 * 24 / 1024 = 96 blocks, which leaves H = 4096 - 96 = 4000 user
    // blocks. Programming adds the header pair at image blocks 4000 and 4001; reading does not.
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4002u);
    EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), 4000u);
    EXPECT_TRUE(h.Host().Selected(1, 4000));
    EXPECT_TRUE(h.Host().Selected(1, 4001));
    EXPECT_FALSE(h.PowerUp({{}, {5, 4095}, {0}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "Block 0 is bad on Skt2"));
    EXPECT_TRUE(Logged(h.Host(), "RBA area bad blocks - Skt:1 Index:0"));

    // With 4095 bad, socket 1 has its pair one block lower, on 4093 and 4094, and the replacement
    // for 5 comes next below, at 4092. Block 6 stays on 6, since a bad user block is replaced and
    // does not shift those behind it.
    auto hdr0 = h.Translate(4000), hdr1 = h.Translate(4001), five = h.Translate(5);
    EXPECT_EQ(hdr0[0], 4094u);
    EXPECT_EQ(hdr1[0], 4095u);
    EXPECT_EQ(hdr0[1], 4093u);
    EXPECT_EQ(hdr1[1], 4094u);
    EXPECT_EQ(hdr0[3], 4094u);
    EXPECT_EQ(five[0], 5u);
    EXPECT_EQ(five[1], 4092u);
    EXPECT_EQ(h.Translate(6)[1], 6u);

    ImagePageInfo win = h.Window(3998, 4);
    auto p0 = h.Page(4000, 0, win);
    // Page 0 of a header block carries the socket's own bad-block entries, so it has to come per
    // socket; the later pages are plain FF and can be common to the sockets.
    ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(Bytes(p0.data[0], kPB), Header76(0, kNoBad));
    EXPECT_EQ(Bytes(p0.data[1], kPB), Header76(0, kBad5Top));
    EXPECT_EQ(Bytes(p0.data[3], kPB), Header76(0, kNoBad));
    auto p1 = h.Page(4001, 0, win);
    EXPECT_EQ(Bytes(p1.data[1], kPB), Header76(1, kBad5Top));
    // The signature's first bytes in the 16-bit form.
    EXPECT_EQ(p1.data[0][0], 0xC0);
    EXPECT_EQ(p1.data[0][1], 0xDB);
    for (uint32_t page : {1u, 63u}) {
        auto blank = h.Page(4001, page, win);
        EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(Bytes(blank.data[0], kPB), std::vector<uint8_t>(kPB, 0xFF));
    }
    // Data pages are the image's; the header pages carry the spare.
    auto data = h.Page(3999, 2, win);
    EXPECT_EQ(Bytes(data.data[0], kPB), h.StampedPage(3999, 2));
    // 1056 words of 16 bits are 2112 bytes, the main area together with the spare.
    EXPECT_EQ(h.Scheme()->NumWordsProgPerPageGet(4000, 0), 1056u);
}

TEST(Ffx30, MarkCountsOnlyWhenBothSpareWordsAreMarked)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kFfx30);
    ASSERT_EQ(h.Scheme()->HasSpecialBBmark(), 1);
    const uint16_t* map = h.Scheme()->GetSpecialBBmark();
    // The comparison below reads seven words through this pointer, so a null has to end the test
    // here.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(map, map + 7), (std::vector<uint16_t>{3, 0, 3, 0, 0, 0, 15}));
}

TEST(Ffx30, SocketsThatDoNotFitAreRefusedAlone)
{
    // A small part: R = 256 * 24 / 1024 = 6, so at most 4 bad blocks.
    SchemeGeometry g = SchemeGeometry::Device();
    g.dev_blocks = 256;
    g.img_blocks = 256;
    SchemeHarness h(g);
    h.Build(kFfx30);
    // Taken after Build and before PowerUp, so the last check shows that a power-up with refused
    // sockets also returns the memory it took.
    const size_t blocks = h.Host().MemBlocksInUse();
    // Socket 1: five bad blocks; socket 2: no two adjacent good blocks in the
    // top R - 1 = 5 (255, 253, 251 bad).
    EXPECT_FALSE(h.PowerUp({{}, {10, 11, 12, 13, 14}, {251, 253, 255}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "Reserved block array too small, need:5 blocks on DUT2 \n"));
    EXPECT_TRUE(Logged(h.Host(), "Reserved block array too small, need:3 blocks on DUT3 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 2u);
    // The mask is 1 << index while this message counts from one: index 1 gives mask 2 and DUT2.
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    EXPECT_EQ(h.Host().fail_reports[1].skt_mask, 4u);
    // H is 256 - 6 = 250, so this is the first header block. Socket 0 still gets the pair 254 and
    // 255 although two other sockets were refused.
    EXPECT_EQ(h.Translate(250)[0], 254u);
    EXPECT_EQ(h.Host().MemBlocksInUse(), blocks);   // the map buffer went back
}

TEST(Ffx30, SetUpRefusals)
{
    // R follows the device size and stays 96 in both cases, so an image of 97 blocks leaves a
    // single user block.
    struct Case {
        const char* what;
        uint32_t dev, img;
        const char* text;
    } cases[] = {
        {"image larger than the device", 4096, 4097, "Image blks exceed device blks"},
        {"no room for the header pair", 4096, 97, "Image too small for the FlashFX header blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g = SchemeGeometry::Device();
        g.dev_blocks = c.dev;
        g.img_blocks = c.img;
        SchemeHarness h(g);
        auto f = CatchHostFault([&] { h.Build(kFfx30); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

// Copy 0 of a socket without bad blocks, spare bytes 6..15 as the buffer
// holds them: status 0F at 7, sector 0's code FC FF F3 at logical 8 and 12.
TEST(Ffx41, StatusByteAndEccCopiesInTheHeaderSpare)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kFfx41);
    EXPECT_TRUE(Logged(h.Host(), "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."));
    EXPECT_TRUE(Logged(h.Host(), "Block Status is stored at #7th byte of spare area, 0 based. will be updated"));
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
    ImagePageInfo win = h.Window(3999, 1);
    auto p = h.Page(4000, 0, win);
    std::vector<uint8_t> want = Header76(0, kNoBad);
    // The code bytes are pair-exchanged, so FC FF F3 from logical 8 reads FF FC FF F3 here. The
    // status is not: its position 7 already counts in buffer order.
    const uint8_t spare[10] = {0xFF, 0x0F, 0xFF, 0xFC, 0xFF, 0xF3, 0xFF, 0xFC, 0xFF, 0xF3};
    std::copy(spare, spare + 10, want.begin() + kMB + 6);
    EXPECT_EQ(Bytes(p.data[0], kPB), want);
    // Asked again, the page is the same.
    auto again = h.Page(4000, 0, win);
    EXPECT_EQ(Bytes(again.data[0], kPB), want);
}

TEST(Ffx41, SettingsMoveOrDropTheSpareBytes)
{
    // The spare has bytes 0..63. Status position 64 is just past it, so the status byte is dropped
    // while the codes stay. A three-byte code from 62 would reach byte 64, so the second copy
    // keeps its place at 8.
    struct Case {
        const char* what;
        std::map<std::string, uint32_t> set;
        int status;                // logical... buffer position of 0F, -1 none
        std::vector<int> ecc_at;   // logical starts of sector codes
    } cases[] = {
        {"hardware ECC: status at 3 only", {{"Hardware ECC", 1}}, 3, {}},
        {"header ECC off", {{"FlashFX: Header ECC", 0}}, -1, {}},
        {"status past the spare", {{"Block Status Position", 64}}, -1, {12, 8}},
        {"ECC2 past the spare is ignored", {{"ECC2 store from", 62}}, 7, {12, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SchemeGeometry::Device());
        for (const auto& kv : c.set)
            h.Host().Set(kv.first, kv.second);
        h.Build(kFfx41);
        EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
        ImagePageInfo win = h.Window(3999, 1);
        auto p = h.Page(4000, 0, win);
        std::vector<uint8_t> logical = Ffx3Logical(kPB, kMB, 0, 0x80000FA0u, 0x8011, 0x8060, kNoBad);
        // Code positions are logical and are filled in before the pair exchange; the status
        // position counts in the buffer and is therefore set after it. Swapping the two steps
        // would move both by one byte.
        for (int at : c.ecc_at) {
            logical[kMB + at] = 0xFC;
            logical[kMB + at + 1] = 0xFF;
            logical[kMB + at + 2] = 0xF3;
        }
        std::vector<uint8_t> want = Swapped(logical);
        if (c.status >= 0)
            want[kMB + c.status] = 0x0F;
        EXPECT_EQ(Bytes(p.data[0], kPB), want);
    }
}

// Goes through the calls a host makes without the harness: look up the query function, construct,
// Initialize, announce new devices, report bad blocks, close the list, translate. R is 1024 * 24 /
// 1024 = 24, so H = 512 - 24 = 488 and 490 blocks are programmed.
TEST(Ffx41, BuiltThroughTheRegistryOnACallersGeometry)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.dev_blocks = 1024;   // R = 24
    g.img_blocks = 512;    // H = 488
    SchemeHarness h(g);
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(210, &q));
    BadBlockMgr::BB_SCHEME_PARAMS p = h.Params();
    BadBlockMgr* s = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &s));
    s->Initialize();
    EXPECT_EQ(s->NumBlocksProgGet(), 490u);
    EXPECT_EQ(s->NumBlocksReadGet(), 488u);
    EXPECT_TRUE(h.Host().Selected(1, 488));
    s->NewDevicesNotify();
    // The 1 here reaches dev[0]: with 1023 bad that socket's pair moves to 1021 and 1022, while
    // dev[1] keeps its first header block on 1022.
    s->ReportBadBlock(1, 1023);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // The array is both input and output, so the image block is put in for the four sockets before
    // the call.
    uint32_t dev[4] = {488, 488, 488, 488};
    s->BlockNumTranslate(488, dev);
    EXPECT_EQ(dev[0], 1021u);
    EXPECT_EQ(dev[1], 1022u);
    s->DeleteObj();
}

TEST(Ffx41Omap, SpareByte3ClearedAndOnChipEccFromBlock4)
{
    SchemeHarness h(SchemeGeometry::Device());
    // Must be set before Build, which checks it: 60 is above the allowed 51, and the second log
    // line shows position 2 in use instead.
    h.Host().Set("ECC store from", 60);
    h.Build(kOmap);
    EXPECT_TRUE(Logged(h.Host(), "WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(Logged(h.Host(), "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    EXPECT_FALSE(h.PowerUp({{}, {}, {}, {}}));
    ImagePageInfo win = h.Window(3999, 1);
    std::vector<uint8_t> logical = Ffx3Logical(kPB, kMB, 1, 0x80000FA0u, 0x8011, 0x8060, kNoBad);
    // Cleared in logical order, so after the pair exchange the zero stands at spare byte 2 of the
    // buffer.
    logical[kMB + 3] = 0x00;
    EXPECT_EQ(Bytes(h.Page(4001, 0, win).data[2], kPB), Swapped(logical));
    EXPECT_EQ(h.Scheme()->QueryExpOnChipECCState(3), 0);
    EXPECT_EQ(h.Scheme()->QueryExpOnChipECCState(4), 15);
}

// The 6-byte codes of the four sectors at spare 40..63, pairs exchanged on
// the 16-bit bus.
std::vector<uint8_t> WithMveccSpare(std::vector<uint8_t> page)
{
    // The page arrives in bus order, so the codes are taken from it as it is and their pairs are
    // exchanged by hand. Sector 3 ends at 40 + 6 * 3 + 5 = 63, the last spare byte.
    for (size_t m = 0; m < 4; m++) {
        uint8_t e[6];
        ECC_Monahans_6BYTE(page.data() + 512 * m, e, 2);
        const uint8_t placed[6] = {e[1], e[0], e[3], e[2], e[5], e[4]};
        std::copy(placed, placed + 6, page.begin() + kMB + 40 + 6 * m);
    }
    return page;
}

TEST(Ffx30Mvecc, TopWalkAndSpareCodes)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kMvecc);
    EXPECT_FALSE(h.PowerUp({{4094}, {5, 4095}, {}, {}}));
    // Only D-2 bad: D-1 is skipped with it; the pair on 4092/4093.
    EXPECT_EQ(h.Translate(4000)[0], 4092u);
    EXPECT_EQ(h.Translate(4001)[0], 4093u);
    EXPECT_EQ(h.Translate(4000)[1], 4093u);
    EXPECT_EQ(h.Translate(5)[1], 4092u);
    ImagePageInfo win = h.Window(3999, 1);
    auto p = h.Page(4000, 0, win);
    // Entry 1 is the bad 4094 and entry 0 the good 4095 left without a neighbour; both read
    // 0x7FFFFFFE. The pair on 4093 and 4092 follows in entries 2 and 3.
    EXPECT_EQ(Bytes(p.data[0], kPB),
              WithMveccSpare(Header76(0, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}})));
    EXPECT_EQ(Bytes(p.data[1], kPB), WithMveccSpare(Header76(0, kBad5Top)));
    EXPECT_EQ(Bytes(p.data[2], kPB), WithMveccSpare(Header76(0, kNoBad)));
}

TEST(Ffx30Mvecc, RefusesWhatTheReserveCannotHold)
{
    // R = 6 on 256 blocks: a socket whose top walk runs below D - R.
    {
        SchemeGeometry g = SchemeGeometry::Device();
        g.dev_blocks = 256;
        g.img_blocks = 256;
        SchemeHarness h(g);
        h.Build(kMvecc);
        // The reserve is 250..255. With 250, 252 and 254 bad, the good blocks 251, 253 and 255
        // have no good neighbour in it, so no pair fits.
        EXPECT_FALSE(h.PowerUp({{}, {250, 252, 254}, {}, {}}));
        EXPECT_TRUE(Logged(h.Host(), "Reserved block array too small, need:3 blocks on DUT2 \n"));
        ASSERT_EQ(h.Host().fail_reports.size(), 1u);
        EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    }
    SchemeGeometry small = SchemeGeometry::Page(256, 8, 16);   // 512 + 16 bytes
    small.dev_blocks = 256;
    small.img_blocks = 256;
    SchemeHarness h2(small);
    auto f = CatchHostFault([&] { h2.Build(kMvecc); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Spare area too small for the header ECC");
}

// TI: loaders at 0 (52 blocks) and 53 (56), FlashFX from 165; RF = 92, user
// blocks 3839 (eleven ones: no parity bit), size 1024 * 64 cut to 0 (0x8000),
// reserve 92 (four ones: 0x805C). R = 80 here.
TEST(TiXLoader, LoaderSkipsPaddingChecksAndHeader)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Build(kTi);
    EXPECT_TRUE(Logged(h.Host(), "2nd ptn, start at blk #53, total #56 blks\n"));
    EXPECT_FALSE(h.Host().Selected(1, 52));
    EXPECT_FALSE(h.Host().Selected(1, 109));
    EXPECT_FALSE(h.Host().Selected(1, 164));
    EXPECT_TRUE(h.Host().Selected(1, 108));
    EXPECT_TRUE(h.Host().Selected(1, 165));
    // Here H = 4096 - 80 = 4016, and the header pair makes 4018. The reserve of 92 in the header
    // is a separate figure, taken from the file system's 4096 - 165 = 3931 blocks: 3931 * 24 /
    // 1024 gives 92, and 3931 - 92 = 3839 user blocks.
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4018u);
    // Loader 1 fills blocks 0..51 and has only block 52 as padding. Two bad blocks on socket 1
    // need one more than that, so it is reported. On socket 0, bad block 52 lies behind the loader
    // and does no harm.
    EXPECT_FALSE(h.PowerUp({{52, 60}, {50, 51}, {300}, {}}));
    EXPECT_TRUE(
        Logged(h.Host(), "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT3 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    // The TI message counts sockets down from 4, so index 1 is DUT3 there but still mask 2 in the
    // report.
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    // Loader blocks skip, so with 60 bad, image block 60 moves to 61. File-system blocks are
    // replaced: 300 on socket 2 goes to 4093, just below the header pair.
    EXPECT_EQ(h.Translate(60)[0], 61u);
    EXPECT_EQ(h.Translate(51)[0], 51u);
    EXPECT_EQ(h.Translate(300)[2], 4093u);
    EXPECT_EQ(h.Translate(4016)[0], 4094u);
    ImagePageInfo win = h.Window(4015, 1);
    auto p = h.Page(4016, 0, win);
    EXPECT_EQ(Bytes(p.data[0], kPB), Swapped(Ffx3Logical(kPB, kMB, 0, 0x00000EFFu, 0x8000, 0x805C, kNoBad)));
    // Replaced blocks are numbered from the start of the file system: 300 - 165 = 135 = 0x87,
    // whose four ones set bit 31.
    EXPECT_EQ(Bytes(p.data[2], kPB), Swapped(Ffx3Logical(kPB, kMB, 0, 0x00000EFFu, 0x8000, 0x805C,
                                                         {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x80000087u}})));
}

TEST(TiXLoader, SetUpRefusals)
{
    // Each row breaks one limit against the defaults S1 = 0, L1 = 52, S2 = 53, L2 = 56, F = 165.
    // 60 is past 53, 54 exceeds 53 - 0, 113 exceeds 165 - 53 = 112, and 4015 + 80 + 2 = 4097
    // exceeds 4096.
    struct Case {
        const char* what;
        std::map<std::string, uint32_t> set;
        const char* text;
    } cases[] = {
        {"S2 <= S1", {{"TI Parition: 1st Image Start Block", 60}}, "Image 1 followed by 2 then File System"},
        {"L1 > S2 - S1", {{"TI Partition: 1st Image Code Size (blocks)", 54}}, "Image 1 is larger than its partition"},
        {"L2 > F - S2", {{"TI Partition: 2nd Image Code Size (blocks)", 113}}, "Image 2 is larger than its partition"},
        {"F + R + 2 > D",
         {{"TI Partition: FS Image Start Block", 4015}},
         "File System partition too small for the reserved blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SchemeGeometry::Device());
        for (const auto& kv : c.set)
            h.Host().Set(kv.first, kv.second);
        auto f = CatchHostFault([&] { h.Build(kTi); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

TEST(TiXLoader, RefusesAnImageEndingBeforeTheFileSystem)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.img_blocks = 200;   // I - R = 120 < F
    SchemeHarness h(g);
    auto f = CatchHostFault([&] { h.Build(kTi); });
    EXPECT_EQ(f.text, "Image ends before the File System partition");
}

TEST(TiXLoader, LeadingBlocksMayNotSkipOntoLoader1)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.Host().Set("TI Parition: 1st Image Start Block", 2);
    // With loader 1 starting at 2 its partition has 53 - 2 = 51 blocks, so the default length of
    // 52 would already be refused in Build.
    h.Host().Set("TI Partition: 1st Image Code Size (blocks)", 50);
    h.Build(kTi);
    // Bad block 1 would push image block 1 onto block 2, the first block of loader 1.
    EXPECT_FALSE(h.PowerUp({{1}, {}, {}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "There are too many bad blocks before Image 1 on DUT4 \n"));
    EXPECT_EQ(h.Host().fail_reports.size(), 1u);
}

}   // namespace
