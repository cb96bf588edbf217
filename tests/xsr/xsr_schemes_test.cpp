// The XSR schemes through BadBlockMgr on the page geometries a job on this
// device does not reach (512-word pages on 8- and 16-bit parts, 2048-word
// pages), their socket refusals under both host answers, and one table of
// their set-up refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EccGen.h"
#include "SchemeHarness.h"
#include "XsrPages.h"

namespace {

using namespace testsupport;
using namespace xsrpages;

// 64 blocks of 8 pages; RBA 48..63, UBA 0, unlocked from 8: D = 48.
SchemeGeometry Small(uint32_t main_words, uint32_t spare_words, uint32_t width)
{
    // Small blocks and few of them keep the expected block numbers easy to work out by hand. Tests
    // that need other sizes change the returned copy.
    SchemeGeometry g = SchemeGeometry::Page(main_words, spare_words, width);
    g.dev_blocks = 64;
    g.img_blocks = 64;
    g.pages_per_blk = 8;
    g.blk_bad_max = 8;
    return g;
}

// Gives every setting the layouts here ask for a valid value. Tests call this first and then
// override or unset a single one. The defaults end the RBA area at 48 + 16 = 64, the device's end;
// other values of rba_start must keep that sum equal to the device size.
void SetAreas(FakeFlashProgAPI& host, uint32_t rba_start = 48, uint32_t rba_count = 16)
{
    host.Set("RBA area: Start block", rba_start);
    host.Set("RBA area: Number of blocks", rba_count);
    host.Set("UBA area: Start block", 0);
    host.Set("Unlocked area: Start block", 8);
    host.Set("OS: Start block", 0);
    host.Set("OS: Number of blocks", 0);
    host.Set("NumOfPartEntry", 0);
    host.Set("EPIAID", 0xA1B2C3D4);
    host.Set("EPIASize", 0x1000);
    host.Set("Partition Table Format start size", 0);
}

// In common mode one buffer in data[0] serves all sockets, otherwise s picks the socket's own,
// counted from 0. A null buffer gives an empty result, which fails the comparison with an expected
// page instead of being read.
Bytes PageBytes(const SchemeHarness::PageData& pd, uint32_t s, uint32_t bytes)
{
    const uint8_t* p = pd.mode == BadBlockMgr::DATA_MODE_COMMON ? pd.data[0] : pd.data[s];
    return p ? Bytes(p, p + bytes) : Bytes();
}

// ecc_gen is overwritten by the next call, so the code is copied out. The small-page spare records
// use the plain code and the 2048-word pages the inverted one.
Bytes Code(const Bytes& sector, bool invert)
{
    EccGen3(sector.data(), invert);
    return Bytes(ecc_gen, ecc_gen + 3);
}

// The small-page spare record: page number N (24 bits LE, when given),
// FE FF FF, the code of the main sector, 00 00, FF to 16 bytes.
Bytes SmallSpare(const Bytes& sector, bool numbered, uint32_t n)
{
    // Without a number the record starts directly with FE, so the code moves from bytes 6..8 to
    // 3..5; it is not a blank number. With n = 0x182 the record begins 82 01 00. The final resize
    // fills both forms up to 16 bytes with FF.
    Bytes r;
    if (numbered)
        r = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16)};
    Bytes c = Code(sector, false);
    Bytes rest = {0xFE, 0xFF, 0xFF, c[0], c[1], c[2], 0x00, 0x00};
    r.insert(r.end(), rest.begin(), rest.end());
    r.resize(16, 0xFF);
    return r;
}

// Joins sectors and spare pieces in the order given, so a page is written down the way it lies in
// the buffer.
Bytes Cat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---------------------------------------------------------------------------
// 512-word pages of an 8-bit part: the page buffer is the page.

TEST(XsrSchemes, Gbbm2SmallPagesOfAnEightBitPartCarryTheirSpareRecords)
{
    SchemeHarness h(Small(512, 16, 8));
    SetAreas(h.Host());
    ASSERT_NE(h.Build(33), nullptr);
    // Socket 0: 3 in the locked area, 20 in the unlocked one.
    ASSERT_FALSE(h.PowerUp({{3, 20}}));
    // Both areas are replaced from opposite ends of the RBA area. The locked block 3 goes to 62,
    // just under the pool block 63, and the unlocked block 20 to 50, just above the pool blocks 48
    // and 49. The map entries are the distances from 48: 14 and 2.
    EXPECT_EQ(h.Translate(3)[0], 62u);
    EXPECT_EQ(h.Translate(20)[0], 50u);
    // Socket 1 has no bad blocks and keeps block 3 in place, so translation is held per socket.
    EXPECT_EQ(h.Translate(3)[1], 3u);
    EXPECT_EQ(h.Translate(48)[0], 48u);
    // The third pool block of the image, 50, goes to the top of the device.
    EXPECT_EQ(h.Translate(50)[0], 63u);
    ImagePageInfo win = h.Window(48, 3);
    Bytes ulock = Header("ULOCKPCH", 49);
    Bytes umap = Map({{20, 2}});
    Bytes lock = Header("LOCKPCHD", 63);
    Bytes lmap = Map({{3, 14}});
    // N: RBA start x 8 = 0x180, + 2 for the unlocked map; 63 x 8 = 0x1F8.
    const Bytes kUlock = Cat({ulock, SmallSpare(ulock, true, 0x180)});
    const Bytes kUmap = Cat({umap, SmallSpare(umap, true, 0x182)});
    const Bytes kLock = Cat({lock, SmallSpare(lock, true, 0x1F8)});
    const Bytes kLmap = Cat({lmap, SmallSpare(lmap, false, 0)});
    // Each small page holds one sector, so four of them stand for one large page: the header in
    // pages 0 and 1, the map from page 4 on. In block 50 pages 2 and 3 keep the image's own data,
    // while page 2 of block 48 is erased.
    struct Case {
        uint32_t block, page;
        Bytes want;
    } cases[] = {
        {48, 0, kUlock},
        {48, 1, kUlock},
        {48, 2, Erased(528)},
        {48, 4, kUmap},
        {48, 7, kUmap},
        {49, 0, Erased(528)},
        {50, 0, kLock},
        {50, 1, kLock},
        {50, 2, h.StampedPage(50, 2)},
        {50, 3, h.StampedPage(50, 3)},
        {50, 4, kLmap},
        {50, 7, kLmap},
    };
    // Every expected page is 512 + 16 = 528 bytes, compared for socket 0, the one with bad blocks.
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        SchemeHarness::PageData pd = h.Page(c.block, c.page, win);
        EXPECT_TRUE(PageBytes(pd, 0, 528) == c.want);
    }
    // The other sockets: no bad blocks, empty maps.
    SchemeHarness::PageData pd = h.Page(48, 4, win);
    EXPECT_TRUE(PageBytes(pd, 1, 528) == Cat({EmptyMap(), SmallSpare(EmptyMap(), true, 0x182)}));
}

TEST(XsrSchemes, SmdSmallPagesOfAnEightBitPart)
{
    SchemeHarness h(Small(512, 16, 8));
    SetAreas(h.Host());
    // Four different values, 7 to 10, so that a mix-up of the fields would show in the partition
    // sector.
    h.Host().Set("NumOfPartEntry", 1);
    h.Host().Set("Partition 1 ID", 7);
    h.Host().Set("Partition 1 Attribute", 8);
    h.Host().Set("Partition 1 Start", 9);
    h.Host().Set("Partition 1 Length", 10);
    ASSERT_NE(h.Build(95), nullptr);
    ASSERT_FALSE(h.PowerUp({{}}));
    ImagePageInfo win = h.Window(48, 6);
    // Pool: R0 48, R1 49, UPCB0 50, UPCB1 51, LPCB0 63, LPCB1 62.
    EXPECT_EQ(h.Translate(50)[2], 50u);
    // The window covers image blocks 48..53. The first four stay where they are and the last two
    // go to 63 and 62, which is why LPCB0's pages are asked for under block 52.
    EXPECT_EQ(h.Translate(52)[2], 63u);
    Bytes ulock = Header("ULOCKPCH", 51);
    Bytes lock = Header("LOCKPCHD", 62);
    Bytes part = Erased(512);
    const uint8_t kPart[32] = {0x58, 0x53, 0x52, 0x50, 0x41, 0x52, 0x54, 0x49, 0x00, 0x10, 0x01,
                               0x00, 0x01, 0x00, 0x00, 0x00, 7,    0,    0,    0,    8,    0,
                               0,    0,    9,    0,    0,    0,    10,   0,    0,    0};
    // The partition sector is written out here byte by byte, with the count 1 at byte 12 and the
    // four settings from byte 16 on.
    memcpy(part.data(), kPart, 32);
    struct Case {
        uint32_t block, page;
        bool common;
        Bytes want;
    } cases[] = {
        {48, 0, true, Erased(528)},
        {50, 0, false, Cat({ulock, SmallSpare(ulock, true, 0x180)})},
        {50, 2, false, Erased(528)},
        {50, 5, false, Cat({EmptyMap(), SmallSpare(EmptyMap(), true, 0x182)})},
        {52, 1, false, Cat({lock, SmallSpare(lock, true, 0x1F8)})},
        {52, 3, false, Cat({part, Erased(16)})},   // special block 1: no record
        {52, 4, false, Cat({EmptyMap(), SmallSpare(EmptyMap(), false, 0)})},
        {53, 0, false, Erased(528)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        SchemeHarness::PageData pd = h.Page(c.block, c.page, win);
        // The mode is checked as well as the bytes: the R0 page comes from one buffer for all
        // sockets, while the UPCB and LPCB pages have one per socket, even when they are erased.
        EXPECT_EQ(pd.mode == BadBlockMgr::DATA_MODE_COMMON, c.common);
        EXPECT_TRUE(PageBytes(pd, 2, 528) == c.want);
    }
}

// ---------------------------------------------------------------------------
// 512-word pages of a 16-bit part: a 1024-byte main area.

TEST(XsrSchemes, SmdSixteenBitSmallPagesAreDoubled)
{
    SchemeHarness h(Small(512, 16, 16));
    SetAreas(h.Host());
    ASSERT_NE(h.Build(95), nullptr);
    ASSERT_FALSE(h.PowerUp({{}}));
    ImagePageInfo win = h.Window(48, 6);
    // Spare: FE at bytes 5 and 21, the rest FF. The first sector twice.
    Bytes spare = Erased(32);
    spare[5] = spare[21] = 0xFE;
    // One 512-byte sector fills the 1024-byte main area by being written twice, and each copy has
    // its own 16-byte spare piece with an FE at byte 5.
    auto doubled = [&](const Bytes& s) { return Cat({s, s, spare}); };
    Bytes ulock = Header("ULOCKPCH", 51);
    Bytes lock = Header("LOCKPCHD", 62);
    // With twice the main area the layout needs half the pages: the header is in page 0 and the
    // map in pages 2 and 3. From page 4 on there is nothing per socket any more, so the common
    // erased page is expected.
    struct Case {
        uint32_t block, page;
        bool common;
        Bytes want;
    } cases[] = {
        {50, 0, false, doubled(ulock)}, {50, 1, false, Erased(1056)},  {50, 3, false, doubled(EmptyMap())},
        {50, 4, true, Erased(1056)},    {52, 0, false, doubled(lock)}, {52, 2, false, doubled(EmptyMap())},
        {52, 6, true, Erased(1056)},    {51, 0, false, Erased(1056)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        SchemeHarness::PageData pd = h.Page(c.block, c.page, win);
        EXPECT_EQ(pd.mode == BadBlockMgr::DATA_MODE_COMMON, c.common);
        EXPECT_TRUE(PageBytes(pd, 0, 1056) == c.want);
    }
}

TEST(XsrSchemes, Gbbm2SixteenBitSmallPagesHaveAnErasedSpare)
{
    SchemeHarness h(Small(512, 16, 16));
    SetAreas(h.Host());
    ASSERT_NE(h.Build(33), nullptr);
    ASSERT_FALSE(h.PowerUp({{}}));
    ImagePageInfo win = h.Window(48, 3);
    Bytes want = Erased(1056);
    Bytes ulock = Header("ULOCKPCH", 49);
    // The header's set bytes are its first 20: signature 8, 01 00, partner 2, zeros 8. Everything
    // after them, the second half of the main area and the spare included, must stay FF; scheme 33
    // neither doubles the header here nor adds a record.
    std::copy(ulock.begin(), ulock.begin() + 20, want.begin());
    EXPECT_TRUE(PageBytes(h.Page(48, 0, win), 0, 1056) == want);
}

// ---------------------------------------------------------------------------
// 2048-word pages: the second "ULOCKPCH" page and the EPIA page.

TEST(XsrSchemes, SmdLargestPagesPlaceTheEpiaPageBesideBothHeaders)
{
    SchemeHarness h(Small(2048, 64, 16));
    SetAreas(h.Host());
    // The scheme wants room for 28 pages, and a page here is 4096 + 128 = 4224 bytes.
    h.Host().work_space.assign(28 * 4224, 0);
    h.Host().text_features["EPIAInf1"] = "model A";
    ASSERT_NE(h.Build(95), nullptr);
    ASSERT_FALSE(h.PowerUp({{}}));
    ImagePageInfo win = h.Window(48, 6);
    Bytes epia = Erased(512);
    // EPIAID 0xA1B2C3D4 and EPIASize 0x1000 from SetAreas, both lowest byte first.
    const uint8_t kHead[8] = {0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x10, 0x00, 0x00};
    memcpy(epia.data(), kHead, 8);
    memcpy(epia.data() + 8, "model A", 8);   // with its terminator; EPIAInf2 absent: FF
    Bytes spare = LargeSpare();
    auto coded = [&](const Bytes& s) { return WithCode(spare, Code(s, true).data()); };
    // Only the first half of the main area is used: p twice and q twice, 2048 bytes. The other
    // 2048 are erased, and of the 128 spare bytes just the first four pieces are filled.
    auto page = [&](const Bytes& p, const Bytes& q) {
        return Cat({p, p, q, q, Erased(2048), coded(p), coded(p), coded(q), coded(q), Erased(64)});
    };
    Bytes ulock0 = Header("ULOCKPCH", 51);   // partner UPCB1
    Bytes ulock5 = Header("ULOCKPCH", 50);   // partner UPCB0
    EXPECT_TRUE(PageBytes(h.Page(50, 0, win), 0, 4224) == page(ulock0, epia));
    // On this page size UPCB1 is written too, with a header that names UPCB0, so the two blocks
    // point at each other. The 1024-word job leaves it blank.
    EXPECT_TRUE(PageBytes(h.Page(51, 0, win), 0, 4224) == page(ulock5, epia));
    EXPECT_TRUE(PageBytes(h.Page(51, 1, win), 0, 4224) == page(EmptyMap(), EmptyMap()));
    EXPECT_TRUE(PageBytes(h.Page(51, 2, win), 0, 4224) == Erased(4224));
    // LPCB1 gets no copy of its partner's pages; it stays erased in contrast to UPCB1.
    EXPECT_TRUE(PageBytes(h.Page(53, 0, win), 0, 4224) == Erased(4224));
}

// ---------------------------------------------------------------------------
// The host's word order and the image's own sectors.

TEST(XsrSchemes, Gbbm2ExchangesItsOwnWordsButNotTheImagesSectors)
{
    SchemeHarness h(Small(1024, 32, 16));
    SetAreas(h.Host());
    h.Host().word_order_flag = false;
    ASSERT_NE(h.Build(33), nullptr);
    ASSERT_FALSE(h.PowerUp({{}}));
    // Image block 50 becomes the locked pool block, the one place where scheme 33 puts its own
    // sectors and the image's in the same page.
    ImagePageInfo win = h.Window(50, 1);
    Bytes own = h.StampedPage(50, 0);
    Bytes lock = Swapped(Header("LOCKPCHD", 63));
    Bytes spare = Swapped(LargeSpare());
    // Only the header sectors and their two spare pieces are exchanged. Sectors 2 and 3 (bytes
    // 1024..2047) and the last two spare pieces (from 2048 + 32 = 2080) come from the image
    // unchanged. With an erased image this would not show, as exchanging FF bytes changes nothing.
    Bytes want = Cat({lock, lock, Slice(own, 1024, 1024), spare, spare, Slice(own, 2080, 32)});
    EXPECT_TRUE(PageBytes(h.Page(50, 0, win), 0, 2112) == want);
}

// ---------------------------------------------------------------------------
// PIA file: the partition table's length comes from the settings.

TEST(XsrSchemes, PiaFilePartitionCountFromTheSettings)
{
    // Reading stops at the first partition that lacks a setting: with 3 cut, 4 and 5 are not read
    // either and the count is 2. The entries on the page can be fewer than those read: with all
    // starts and lengths 0, three are read but only the first reaches the page.
    struct Case {
        const char* what;
        uint32_t given;          // partitions 1..given have all four settings
        int cut_length_of;       // this partition lacks its Length (0: none)
        uint32_t nonzero_from;   // partitions from this one on have nonzero Start and Length
        uint32_t count;          // entries read
        uint32_t page_count;     // entries on the page
        const char* last_line;   // NULL: no lines posted
    } cases[] = {
        {"five partitions, the first at 0", 5, 0, 2, 5, 5,
         "Last partition info = 5, ID =    5, Attribute =   50, Start =  500, m_Length = 5000, \n"},
        {"partition 3 lacks its length", 5, 3, 2, 2, 2,
         "Last partition info = 2, ID =    2, Attribute =   20, Start =  200, m_Length = 2000, \n"},
        {"three, all at 0 with no length", 3, 0, 99, 3, 1,
         "Last partition info = 3, ID =    3, Attribute =   30, Start =    0, m_Length =    0, \n"},
        {"none", 0, 0, 1, 0, 0,
         "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"},
        {"all 31, all nonzero: never a 32nd", 31, 0, 1, 31, 31, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Small(1024, 32, 16));
        SetAreas(h.Host());
        // The values show both field and partition: partition 5 gets 0x50, 0x500 and 0x5000, which
        // the log line prints in hex as 50, 500 and 5000.
        for (uint32_t n = 1; n <= c.given; n++) {
            std::string p = "Partition " + std::to_string(n) + " ";
            bool nz = n >= c.nonzero_from;
            h.Host().Set(p + "ID", n);
            h.Host().Set(p + "Attribute", 0x10 * n);
            h.Host().Set(p + "Start", nz ? 0x100 * n : 0);
            if (static_cast<int>(n) != c.cut_length_of)
                h.Host().Set(p + "Length", nz ? 0x1000 * n : 0);
        }
        ASSERT_NE(h.Build(77), nullptr);
        ASSERT_FALSE(h.PowerUp({{}}));
        const std::vector<std::string>& log = h.Host().evtlog;
        // The line on the last partition must directly follow the count line, hence the comparison
        // with log[i + 1]. With all 31 partitions given, no count line may appear at all, and
        // posted stays false.
        bool posted = false;
        for (size_t i = 0; i + 1 < log.size(); i++)
            if (log[i] == "Partition info number is " + std::to_string(c.count) + " \n") {
                posted = true;
                EXPECT_EQ(log[i + 1], c.last_line ? c.last_line : "");
            }
        EXPECT_EQ(posted, c.last_line != nullptr);
        // LPCB0 page 0: the partition page is sector 2.
        ImagePageInfo win = h.Window(48, 6);
        Bytes pg = PageBytes(h.Page(52, 0, win), 0, 2112);
        // The sector begins at byte 1024 and its count is at byte 12. The last entry's ID equals
        // its number, so for 5 entries the value 5 must stand at 1024 + 16 + 64.
        EXPECT_EQ(getLe32(pg.data(), 1024 + 12), c.page_count);
        if (c.page_count > 0) {
            EXPECT_EQ(getLe32(pg.data(), 1024 + 16 + 16 * (c.page_count - 1)), c.page_count);
        }
        // The entry after the last must be blank. With 31 entries that position is 16 + 31 * 16 =
        // 512, already outside the sector, so there is nothing to look at.
        if (c.page_count < 31) {
            EXPECT_EQ(pg[1024 + 16 + 16 * c.page_count], 0xFF);
        }
    }
}

// ---------------------------------------------------------------------------
// Sockets that cannot take the layout, under both host answers.

TEST(XsrSchemes, SocketsRefusedUnderBothHostAnswers)
{
    auto range = [](uint32_t from, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; i++)
            v.push_back(from + i);
        return v;
    };
    // Each case goes one past a limit. A map sector holds (512 - 4) / 4 = 127 entries, so 128 fail
    // on one sector and 255 on two. In those cases the pool is large enough. In the third, 96 - 3
    // = 93 replacements are left for 94 bad blocks, while the map would still have room.
    struct Case {
        const char* what;
        uint32_t id, dev_blocks, rba_start, rba_count;
        uint32_t socket;
        std::vector<uint32_t> bad;
        const char* text;
    } cases[] = {
        {"GBBM2 map of one sector", 33, 512, 352, 160, 1, range(100, 128),
         "Map table is too small for 128 blocks on DUT2 \n"},
        {"v2.2 map past two sectors", 95, 1024, 754, 270, 1, range(100, 255),
         "Map table is too small for 255 blocks on DUT2 \n"},
        {"GBBM2 list past the pool", 33, 512, 416, 96, 0, range(100, 94), "To many bad blocks on Skt4, need:95 blocks"},
    };
    for (const Case& c : cases) {
        for (bool go_on : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (go_on ? ", host goes on" : ", host stops"));
            SchemeGeometry g = Small(1024, 32, 16);
            // Both sizes change together, and in every case the RBA start and count add up to the
            // device size, so set-up accepts the layout and the refusal comes at power-up.
            g.dev_blocks = g.img_blocks = c.dev_blocks;
            g.pages_per_blk = 4;
            SchemeHarness h(g);
            SetAreas(h.Host(), c.rba_start, c.rba_count);
            h.Host().work_space.assign(28 * 2112, 0);
            h.Host().fail_answer_default = go_on;
            ASSERT_NE(h.Build(c.id), nullptr);
            std::vector<std::vector<uint32_t>> bad(4);
            bad[c.socket] = c.bad;
            // PowerUp returns true when the job has to stop, so the result is the opposite of the
            // host's answer.
            EXPECT_EQ(h.PowerUp(bad), !go_on);
            bool logged = false;
            for (const std::string& l : h.Host().evtlog)
                logged = logged || l == c.text;
            EXPECT_TRUE(logged);
            ASSERT_EQ(h.Host().fail_reports.size(), 1u);
            // Exactly one report per refusal. Its second field is a mask with the bit of the
            // zero-based socket, 2 for socket 1, and its last field is the answer the host gave.
            EXPECT_TRUE(h.Host().fail_reports[0] == (FailReport{6, 1u << c.socket, 0, 1, go_on}));
        }
    }
}

TEST(XsrSchemes, AmaxReportsARefusedSocketAgainAtEachPassFromBlockZero)
{
    // Maps of one sector on a small page: 128 bad blocks do not fit.
    SchemeGeometry g = Small(512, 16, 8);
    g.dev_blocks = g.img_blocks = 512;
    SchemeHarness h(g);
    SetAreas(h.Host(), 352, 160);
    ASSERT_NE(h.Build(112), nullptr);
    std::vector<std::vector<uint32_t>> bad(4);
    // 100..227 are 128 blocks, one more than the 127 entries of the single map sector.
    for (uint32_t b = 100; b < 228; b++)
        bad[2].push_back(b);
    EXPECT_FALSE(h.PowerUp(bad));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    ImagePageInfo win = h.Window(0, 1);
    // Page 1 is asked for first to show that another page of block 0 adds no report. It takes page
    // 0, the start of a new pass, to repeat the one from power-up.
    h.Page(0, 1, win);
    EXPECT_EQ(h.Host().fail_reports.size(), 1u);
    h.Page(0, 0, win);
    ASSERT_EQ(h.Host().fail_reports.size(), 2u);
    EXPECT_TRUE(h.Host().fail_reports[1] == (FailReport{6, 4, 0, 1, true}));
    EXPECT_EQ(h.Host().evtlog.back(), "Map table is too small for 128 blocks on DUT3 \n");
}

TEST(XsrSchemes, FileSystemStyleReportsABadBlockZeroTwice)
{
    SchemeHarness h(Small(1024, 32, 16));
    ASSERT_NE(h.Build(11), nullptr);
    EXPECT_FALSE(h.PowerUp({{0, 7}}));
    // The same socket is reported twice for one bad block, and the two reports differ only in
    // their fourth field. Block 7 is bad as well but leads to no report.
    std::vector<FailReport> want = {{6, 1, 0, 1, true}, {6, 1, 0, 0, true}};
    EXPECT_TRUE(h.Host().fail_reports == want);
    int lines = 0;
    for (const std::string& l : h.Host().evtlog)
        lines += l == "Block 0 is bad on Skt4" || l == "Block 0 for map table is bad on DUT1.";
    // Both texts refer to socket 0 and the sum counts either of them, so 2 stands for one of each
    // or the same one twice.
    EXPECT_EQ(lines, 2);
}

TEST(XsrSchemes, WindowsCeRefusesASocketWhoseWalkReachesTheMaximum)
{
    // Seven bad blocks and the top one: eight listed, within the most of 8,
    // but the top block is counted twice.
    SchemeHarness h(Small(1024, 32, 16));
    ASSERT_NE(h.Build(16), nullptr);
    // The bad-block mark is looked for at spare word 2, the place where the job test puts its
    // factory marks.
    EXPECT_EQ(h.MarkOffset(), 2u);
    // The host goes on by default, so power-up returns false though the socket was refused.
    EXPECT_FALSE(h.PowerUp({{1, 2, 3, 4, 5, 6, 7, 63}}));
    bool logged = false;
    for (const std::string& l : h.Host().evtlog)
        logged = logged || l == "Number of bad blocks exceeds maximum on dut4";
    EXPECT_TRUE(logged);
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_TRUE(h.Host().fail_reports[0] == (FailReport{6, 1, 0, 1, true}));
    // Image block X = 64 - 8 - 1 goes to the table block 62 there, 63 elsewhere.
    EXPECT_EQ(h.Translate(55)[0], 62u);
    // The table block is the highest good block of each socket: 63 is bad on socket 0 and good on
    // socket 1.
    EXPECT_EQ(h.Translate(55)[1], 63u);
}

// ---------------------------------------------------------------------------
// Set-up refusals: every one a fatal error with its text.

TEST(XsrSchemes, SetUpRefusals)
{
    // set and unset are changes to the valid settings of SetAreas, and g replaces the geometry, so
    // a case lists just what breaks its rule.
    struct Case {
        const char* what;
        uint32_t id;
        SchemeGeometry g;
        std::map<std::string, uint32_t> set;
        std::vector<std::string> unset;
        uint32_t code;
        const char* text;
    };
    const SchemeGeometry G = Small(1024, 32, 16);
    // Builds on Small but sets all sizes anew, in the order device blocks, image blocks, pages per
    // block, most bad blocks, main words, spare words, bus width.
    auto geo = [&](uint32_t dev, uint32_t img, uint32_t ppb, uint32_t max, uint32_t main, uint32_t spare,
                   uint32_t width) {
        SchemeGeometry g = Small(main, spare, width);
        g.dev_blocks = dev;
        g.img_blocks = img;
        g.pages_per_blk = ppb;
        g.blk_bad_max = max;
        return g;
    };
    // The numbers sit close to each limit. RBA 50 + 16 = 66 is past block 64 and 40 + 16 = 56
    // short of it, while 62 + 2 and 59 + 5 end exactly there and fail on the count alone. The page
    // 0 map holds (2112 - 8) / 4 = 526 entries, so 527 fail. With 55 image blocks, block X = 55 is
    // just missing. Page formats give code 552, settings and sizes 553.
    const std::vector<Case> cases = {
        {"image past the device", 33, geo(64, 65, 8, 8, 1024, 32, 16), {}, {}, 553, "Image blks exceed device blks"},
        {"UBA past the device", 33, G, {{"UBA area: Start block", 64}}, {}, 553, "UBA area exceeds device size."},
        {"RBA past the device", 33, G, {{"RBA area: Start block", 50}}, {}, 553, "RBA area exceeds device size."},
        {"RBA short of the end",
         95,
         G,
         {{"RBA area: Start block", 40}},
         {},
         553,
         "RBA area is not at the end of the device"},
        {"UBA in the RBA", 33, G, {{"UBA area: Start block", 48}}, {}, 553, "UBA start block is in RBA area."},
        {"unlocked below the UBA",
         95,
         G,
         {{"UBA area: Start block", 4}, {"Unlocked area: Start block", 2}},
         {},
         553,
         "Start of second partition is below UBA start"},
        {"unlocked at the RBA",
         77,
         G,
         {{"Unlocked area: Start block", 48}},
         {},
         553,
         "Start of second partition overlaps with RBA area"},
        {"GBBM2 RBA under its three blocks",
         33,
         G,
         {{"RBA area: Start block", 62}, {"RBA area: Number of blocks", 2}},
         {},
         553,
         "RBA area: Number of blocks is below the 3 pool-control blocks"},
        {"v2.2 RBA under its six blocks",
         112,
         G,
         {{"RBA area: Start block", 59}, {"RBA area: Number of blocks", 5}},
         {},
         553,
         "RBA area: Number of blocks is below the 6 pool-control blocks"},
        {"image under UBA start plus RBA",
         95,
         geo(64, 10, 8, 8, 1024, 32, 16),
         {},
         {},
         553,
         "Image blks fewer than UBA start plus RBA blks"},
        {"32 partitions", 95, G, {{"NumOfPartEntry", 32}}, {}, 553, "NumOfPartEntry exceeds 31 partitions"},
        {"GBBM2 OS start missing", 33, G, {}, {"OS: Start block"}, 553, "Missing parameter: OS: Start block"},
        {"EPIAID missing", 95, G, {}, {"EPIAID"}, 553, "Missing parameter: EPIAID"},
        {"GBBM2 on 2048 words", 33, geo(64, 64, 8, 8, 2048, 64, 16), {}, {}, 552, "Under development."},
        {"256 words", 95, geo(64, 64, 8, 8, 256, 8, 8), {}, {}, 552, "Under development."},
        {"1024 words with a 32-byte spare",
         95,
         geo(64, 64, 8, 8, 1024, 16, 16),
         {},
         {},
         552,
         "Not defined spare area."},
        {"4096 words", 77, geo(64, 64, 8, 8, 4096, 128, 16), {}, {}, 552, "Not defined spare area."},
        {"File System most bad past the map",
         11,
         geo(1024, 64, 8, 527, 1024, 32, 16),
         {},
         {},
         553,
         "BB: max allowed 527 exceeds the 526 map entries of page 0"},
        {"Windows CE on an 8-bit bus",
         16,
         geo(64, 64, 8, 8, 2048, 64, 8),
         {},
         {},
         553,
         "Samsung Windows CE style needs a 16-bit bus"},
        {"Windows CE most bad leaves no table block",
         16,
         geo(64, 64, 8, 63, 1024, 32, 16),
         {},
         {},
         553,
         "BB: max allowed leaves no table block"},
        {"Windows CE device past the table",
         16,
         geo(64, 64, 2, 8, 32, 8, 16),
         {},
         {},
         553,
         "Device has more blocks than the remap table holds"},
        {"Windows CE image short of block X",
         16,
         geo(64, 55, 8, 8, 1024, 32, 16),
         {},
         {},
         553,
         "Image blks fewer than the table block needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        SetAreas(h.Host());
        for (const auto& kv : c.set)
            h.Host().Set(kv.first, kv.second);
        // Unsetting comes after all values are set, so a removed setting is really absent when
        // Build reads it.
        for (const std::string& n : c.unset)
            h.Host().Unset(n);
        // The work space is sized to the case's own page, so that its size check can't answer in
        // place of the rule under test.
        h.Host().work_space.assign(28 * c.g.PageBytes(), 0);
        HostFault f = CatchHostFault([&] { h.Build(c.id); });
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.text, c.text);
    }
}

TEST(XsrSchemes, WorkSpaceUnderTwentyEightPagesAndAMissingByteSizeAreRefused)
{
    {
        SchemeHarness h(Small(1024, 32, 16));
        SetAreas(h.Host());
        // One byte under the limit: 28 * 2112 is 59136, and 59135 must already be refused.
        h.Host().work_space.assign(28 * 2112 - 1, 0);
        HostFault f = CatchHostFault([&] { h.Build(95); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "Work space too small for 28 pages");
    }
    {
        SchemeHarness h(Small(1024, 32, 16));
        SetAreas(h.Host());
        h.Host().Unset("Partition Table Format start size");
        // Partition 1 needs all four settings, as one that lacks any of them is not counted and
        // its sizes would not be needed.
        for (const char* n : {"ID", "Attribute", "Start", "Length"})
            h.Host().Set(std::string("Partition 1 ") + n, 1);
        ASSERT_NE(h.Build(77), nullptr);
        // Build succeeds without the setting; it is missed only at power-up, when the partition
        // sizes are worked out.
        HostFault f = CatchHostFault([&] { h.PowerUp({{}}); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, "Missing parameter: Partition Table Format start size");
    }
}

}   // namespace
