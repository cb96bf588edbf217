// The i.MX DPS boot-record schemes: "Skip with DPS" (84) on an 8-bit part of
// 2048 + 64-byte pages, and "Skip_MX31" (134).
#include <gtest/gtest.h>

#include "FfsTestSupport.h"
#include "Hamming.h"
#include "OnFlashFields.h"

using ffstest::Bytes;
using testsupport::CatchHostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

// Builds each scheme in a harness over a fake host, gives it a list of bad blocks per socket, and
// checks where image blocks land and which bytes a socket gets for the record pages. Host
// settings, and for Skip_MX31 the image and work space, go in before Build, which raises the
// refusals; PowerUp then supplies the bad blocks that Translate and Page depend on. Expected
// record pages start as a copy of the image and get their fields first, then the sector codes that
// cover them.
const uint32_t kDps = 84, kMx31 = 134;
const size_t kPB = 2112;

// The +8 field of record entry k as the page holds it: four 528-byte sectors,
// so entries 9 and up lie 16 bytes further.
uint32_t EntryBlockAt(uint32_t k) { return k <= 8 ? 104 + 48 * k : 120 + 48 * k; }
// One subtraction serves both sides of the 16-byte jump, since the two fields of an entry share a
// sector: 484 and 488 for entry 8, 548 and 552 for entry 9.
uint32_t EntryIdAt(uint32_t k) { return EntryBlockAt(k) - 4; }

// The i.MX sector code of 512 bytes into sector bytes 518..520.
void SectorEcc(uint8_t* sector)
{
    // Fields within the 512 bytes must be in place before this call. The code is stored low byte
    // first and its top eight bits are dropped.
    uint32_t e = make_ecc_512byte(sector);
    sector[518] = static_cast<uint8_t>(e);
    sector[519] = static_cast<uint8_t>(e >> 8);
    sector[520] = static_cast<uint8_t>(e >> 16);
}

SchemeGeometry DpsGeometry()
{
    SchemeGeometry g = SchemeGeometry::Page(2048, 64, 8);
    g.dev_blocks = 64;
    g.img_blocks = 32;
    g.blk_bad_max = 8;
    return g;
}

// 5 stands in entries 1 and 5, so the test below shows that patching goes by entry index, not by
// value: on socket 1 entry 1 becomes 6 while entry 5 keeps 5.
const uint32_t kEntries[16] = {2, 5, 9, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 63};

TEST(SkipDps, RecordBlocksOnTheTopGoodBlocksWithThePatchedRecord)
{
    SchemeHarness h(DpsGeometry());
    h.Build(kDps);
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 32u);
    // 32 - 4: reading stops before the four blocks placed at the top of the part.
    EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), 28u);
    EXPECT_FALSE(h.PowerUp({{}, {4, 63}, {2, 9}, {}}));
    // On socket 1, with 4 and 63 bad, block 31 lands on 62 and block 28 on 59, while block 27
    // passes only bad block 4 and lands on 28. On socket 2 it passes 2 and 9 and lands on 29.
    auto top = h.Translate(31), fourth = h.Translate(28), below = h.Translate(27);
    EXPECT_EQ(top[0], 63u);
    EXPECT_EQ(top[1], 62u);
    EXPECT_EQ(fourth[1], 59u);
    EXPECT_EQ(below[1], 28u);
    EXPECT_EQ(below[2], 29u);

    ImagePageInfo win = h.Window(27, 5);
    uint8_t* rec = const_cast<uint8_t*>(win.beg_data_p) + 4 * kPB;   // block 28, page 0
    putLe32(rec, 0, 0x400DB1B1u);
    putLe32(rec, 52, 10);
    for (uint32_t k = 0; k < 16; k++)
        putLe32(rec, EntryBlockAt(k), kEntries[k]);
    const std::vector<uint8_t> image(rec, rec + kPB);

    auto p = h.Page(28, 0, win);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // The field at 52 and entries 0 to 2 move past bad blocks: on socket 2, with 2 and 9 bad, 10
    // becomes 12 and 9 becomes 11. The field at 68 counts the socket's bad blocks. Entry 15 ends
    // on the highest good block, 62 on socket 1. Entries 3 to 14 stay as in the image.
    struct Want {
        uint32_t s, at52, count, e0, e1, e2, e15;
    } wants[] = {
        {0, 10, 0, 2, 5, 9, 63},
        {1, 11, 2, 2, 6, 10, 62},
        {2, 12, 2, 3, 6, 11, 63},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.s);
        std::vector<uint8_t> want = image;
        putLe32(want.data(), 52, w.at52);
        putLe32(want.data(), 68, w.count);
        putLe32(want.data(), EntryBlockAt(0), w.e0);
        putLe32(want.data(), EntryBlockAt(1), w.e1);
        putLe32(want.data(), EntryBlockAt(2), w.e2);
        putLe32(want.data(), EntryBlockAt(15), w.e15);
        // Comes after the fields because the codes cover them; entry 15's block, at byte 840, is
        // in the second sector. Sectors without a patched field get a code too.
        for (int i = 0; i < 4; i++)
            SectorEcc(want.data() + 528 * i);
        EXPECT_EQ(Bytes(p.data[w.s], kPB), want);
    }
    // Other pages, and lower blocks, are the image's.
    EXPECT_EQ(h.Page(28, 1, win).mode, BadBlockMgr::DATA_MODE_COMMON);
    auto low = h.Page(27, 0, win);
    EXPECT_EQ(low.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Bytes(low.data[0], kPB), h.StampedPage(27, 0));
    // A read compares the record block with the image as it stands.
    uint8_t* read = nullptr;
    h.Scheme()->PageDataGetRead(28, 0, read, win);
    EXPECT_EQ(Bytes(read, kPB), image);
}

TEST(SkipDps, MarkNeedsBothSpareBytes)
{
    SchemeHarness h(DpsGeometry());
    h.Build(kDps);
    ASSERT_EQ(h.Scheme()->HasSpecialBBmark(), 1);
    const uint16_t* map = h.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    std::vector<uint16_t> want(56, 0);
    want[0] = 3;
    want[53] = 3;
    want[54] = 15;
    EXPECT_EQ(std::vector<uint16_t>(map, map + 56), want);
}

// Four record blocks do not fit in three, so the read count is not reduced and block 2 simply
// skips bad block 1 to land on 3.
TEST(SkipDps, FewerThanFourBlocksReadAllAndPatchNothing)
{
    SchemeGeometry g = DpsGeometry();
    g.img_blocks = 3;
    SchemeHarness h(g);
    h.Build(kDps);
    EXPECT_EQ(h.Scheme()->NumBlocksReadGet(), 3u);
    EXPECT_FALSE(h.PowerUp({{}, {1}, {}, {}}));
    EXPECT_EQ(h.Translate(2)[1], 3u);
    ImagePageInfo win = h.Window(0, 3);
    EXPECT_EQ(h.Page(2, 0, win).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(SkipDps, RefusesOtherBusesAndPages)
{
    // 1024 + 32 words of 16 bits are the same 2112 bytes as the accepted page, so the first case
    // differs in bus width alone.
    struct Case {
        const char* what;
        SchemeGeometry g;
        const char* text;
    } cases[] = {
        {"16-bit bus", SchemeGeometry::Page(1024, 32, 16), "device data width specified niether 16 nor 8!?"},
        {"512 + 16-byte pages", SchemeGeometry::Page(512, 16, 8), "Skip with DPS takes pages of 2048 + 64 bytes only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        auto f = CatchHostFault([&] { h.Build(kDps); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    // Without the mark map the scan would take one marked byte for a bad
    // block: no memory ends the set-up.
    SchemeHarness h(DpsGeometry());
    h.Host().mem_fail_all = true;
    auto f = CatchHostFault([&] { h.Build(kDps); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Allocation of DPS Failed.");
}

// Skip_MX31 on 64 blocks of 16 pages of 2112 bytes, R = 8: the record block
// is image block 60; reserve 52..59.
struct Mx31 {
    static SchemeGeometry Geometry()
    {
        SchemeGeometry g;   // 1024 + 32 words, 16-bit: 2112-byte pages
        g.dev_blocks = 64;
        g.img_blocks = 64;
        g.pages_per_blk = 16;
        g.blk_bad_max = 8;
        return g;
    }
    static const size_t kBlock = 16 * kPB;
    // The image: byte i of the record block's eight pages (i * 7) & 0xFF,
    // then the record's fields.
    static void Image(testsupport::FakeFlashProgAPI& host, uint32_t signature = 0x400DB1B1u, uint32_t block9 = 20)
    {
        // Blocks 61 to 63 keep this filler, so finding the record on them as well shows that its
        // content comes from block 60.
        host.image.assign(64 * kBlock, 0x5A);
        host.image_size = host.image.size();
        uint8_t* rec = host.image.data() + 60 * kBlock;
        for (size_t i = 0; i < 8 * kPB; i++)
            rec[i] = static_cast<uint8_t>(i * 7);
        putLe32(rec, 0, signature);
        // Id 255 means unused and must be written before the ids of entries 0 and 9 replace it.
        // Most unused entries keep pattern bytes as their block, numbers far past 64, so set-up
        // passes only if its range check leaves them out.
        for (uint32_t k = 0; k < 16; k++)
            putLe32(rec, EntryIdAt(k), 255);
        putLe32(rec, EntryIdAt(0), 1);
        putLe32(rec, EntryBlockAt(0), 5);
        putLe32(rec, EntryBlockAt(1), 7);
        putLe32(rec, EntryIdAt(9), 2);
        putLe32(rec, EntryBlockAt(9), block9);
        // 40 pages of 2112 bytes, the least accepted here: 84479 is refused below.
        host.work_space.assign(84480, 0);
    }
};

TEST(SkipMx31, RecordCopiesOnTheFourTopGoodBlocks)
{
    SchemeHarness h(Mx31::Geometry());
    Mx31::Image(h.Host());
    // Counted before Build, so the comparison after Destroy covers what the scheme itself took.
    const size_t mem = h.Host().MemBlocksInUse();
    h.Build(kMx31);
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 64u);
    EXPECT_TRUE(h.Host().Selected(1, 51));
    EXPECT_FALSE(h.Host().Selected(1, 52));
    EXPECT_FALSE(h.Host().Selected(1, 59));
    EXPECT_TRUE(h.Host().Selected(1, 60));
    EXPECT_FALSE(h.PowerUp({{}, {15, 63}, {}, {}}));
    EXPECT_EQ(h.Translate(14)[1], 14u);
    EXPECT_EQ(h.Translate(15)[1], 16u);
    EXPECT_EQ(h.Translate(55)[1], 56u);
    // With 63 bad, the top good blocks are taken in rising order, so image block 60 lands on 59.
    const uint32_t tops[4] = {59, 60, 61, 62};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(h.Translate(60 + i)[1], tops[i]);
        EXPECT_EQ(h.Translate(60 + i)[0], 60 + i);
    }

    const uint8_t* rec = h.Host().image.data() + 60 * Mx31::kBlock;
    ImagePageInfo win = h.Window(60, 4);
    for (uint32_t s : {0u, 1u}) {
        SCOPED_TRACE(s);
        std::vector<uint8_t> want(rec, rec + 8 * kPB);
        // The first 52 is a byte offset, the last a block number: the start of the reserve, which
        // moves to 53 once bad block 15 is skipped.
        putLe32(want.data(), 52, s == 1 ? 53 : 52);
        putLe32(want.data(), 68, s == 1 ? 2 : 0);
        putLe32(want.data(), EntryBlockAt(0), 5);
        putLe32(want.data(), EntryBlockAt(9), s == 1 ? 21 : 20);
        // Only 12 of the 32 sectors, the first three pages, carry codes; the rest keep the image's
        // bytes.
        for (size_t l = 0; l < 12; l++) {
            uint8_t* sector = want.data() + 528 * l;
            SectorEcc(sector);
            uint16_t e = make_ecc_3byte(sector + 512);
            sector[521] = static_cast<uint8_t>(e);
            // Ten bits of the code are kept; the upper six bits of this byte become zero.
            sector[522] = static_cast<uint8_t>((e >> 8) & 3);
        }
        for (uint32_t block = 60; block < 64; block++)
            for (uint32_t page = 0; page < 8; page++) {
                auto p = h.Page(block, page, win);
                ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                EXPECT_EQ(Bytes(p.data[s], kPB),
                          std::vector<uint8_t>(want.begin() + page * kPB, want.begin() + (page + 1) * kPB));
            }
    }
    EXPECT_EQ(h.Page(61, 8, win).mode, BadBlockMgr::DATA_MODE_COMMON);
    h.Destroy();
    EXPECT_EQ(h.Host().MemBlocksInUse(), mem);   // the block maps went back
}

TEST(SkipMx31, SetUpRefusals)
{
    struct Case {
        const char* what;
        uint32_t code;
        uint32_t signature;
        uint32_t block9;
        size_t work_space;
        bool mark_offset;
    } cases[] = {
        {"a bad signature", 40, 0x400DB1B2u, 20, 84480, false},
        {"an entry past the device", 553, 0x400DB1B1u, 64, 84480, false},
        {"a work space too small", 553, 0x400DB1B1u, 20, 84479, false},
        {"mark offset 1 on 1024 main words", 553, 0x400DB1B1u, 20, 84480, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Mx31::Geometry());
        Mx31::Image(h.Host(), c.signature, c.block9);
        // Image sets the full size, so the case's own size must be applied after it.
        h.Host().work_space.resize(c.work_space);
        if (c.mark_offset)
            h.Host().Set("Bad Block Marker Offset", 1);
        auto f = CatchHostFault([&] { h.Build(kMx31); });
        EXPECT_EQ(f.code, c.code);
        if (c.mark_offset) {
            EXPECT_EQ(f.text, "Invalid setting for \"BB Marker Offset\"");
        }
    }
}

TEST(SkipMx31, MarkOffset48OnLargePages)
{
    SchemeGeometry g = Mx31::Geometry();
    // The page is still 2112 bytes, so the image fits unchanged; the setting refused on 1024 main
    // words is accepted on 2048.
    g.main_words = 2048;
    g.spare_words = 64;
    g.data_width = 8;
    SchemeHarness h(g);
    Mx31::Image(h.Host());
    h.Host().Set("Bad Block Marker Offset", 1);
    h.Build(kMx31);
    EXPECT_EQ(h.MarkOffset(), 48u);
}

}   // namespace
