// "QMP with Special BB Mark" (219): its page check of a main-area mark; and
// "Multi bad block scheme multi partition style" (243): its settings, three
// bad-block styles and checks. Through the scheme harness.
#include <gtest/gtest.h>

#include <string>

#include "MpfTestSupport.h"

using namespace mpftest;

namespace {

const uint32_t kSpecialMark = 219;
const uint32_t kStyles = 243;

// The expect and mask words one page check asks for, over a page's words.
struct Query {
    // Starts at -1 so that a query which never sets the page cannot pass for page 0.
    int page = -1;
    std::vector<uint16_t> expect, mask;
};
// Asks for the page check with the given index. The buffers cover main and spare words, as the
// scheme may fill both.
Query Ask(BadBlockMgr* s, const SchemeGeometry& g, int index)
{
    Query q;
    // A recognisable filler: a main word the scheme fails to set keeps 0x1234 and breaks the
    // comparisons in the tests.
    q.expect.assign(g.main_words + g.spare_words, 0x1234);
    q.mask.assign(g.main_words + g.spare_words, 0x1234);
    EXPECT_EQ(s->BB_MarkQueryPage(index, 0, q.page, q.expect.data(), q.mask.data()), 1);
    return q;
}

TEST(SpecialMark, DefaultsCheckWordZeroOfPagesZeroAndOne)
{
    SchemeGeometry g = SchemeGeometry::Page(1024, 32, 16);
    SchemeHarness h(g);
    mpftest::SetParts(h.Host(), {{0, 63, 50}});
    BadBlockMgr* s = h.Build(kSpecialMark);
    // Only the last four log lines are compared, so earlier set-up messages do not matter.
    EXPECT_EQ(std::vector<std::string>(h.Host().evtlog.end() - 4, h.Host().evtlog.end()),
              (std::vector<std::string>{
                  "If use the BBM specified BBM detection, then:\n",
                  "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
                  "In page #0 to #1, (0 based) of each block\n", "----------------------------------------------\n"}));
    EXPECT_EQ(s->BB_QueryStyle(), 1);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 2);
    for (int j = 0; j < 2; j++) {
        Query q = Ask(s, g, j);
        EXPECT_EQ(q.page, j);
        std::vector<uint16_t> mask(1024, 0xFFFF);
        // A mask bit of 0 means compare and 1 means ignore. On this 16-bit part the default two
        // bytes are exactly word 0, so just that entry is cleared.
        mask[0] = 0;
        EXPECT_EQ(std::vector<uint16_t>(q.mask.begin(), q.mask.begin() + 1024), mask);
        // The expected value is the erased state throughout, so a good block reads FFFF at the
        // mark.
        EXPECT_EQ(std::vector<uint16_t>(q.expect.begin(), q.expect.begin() + 1024),
                  std::vector<uint16_t>(1024, 0xFFFF));
    }
}

// Each setting falls back on its own: page 4 is refused and becomes page 0 while its page count of
// 1 stays, and 3 bytes at word 1023 become 2 while the offset stays.
TEST(SpecialMark, SettingsPlaceTheMarkAndOutOfRangeOnesAreIgnored)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        // The four settings as entered: first page, number of pages, word offset in the main area
        // and number of bytes.
        uint32_t page, pages, offset, bytes;
        int first_page, num_pages;
        // Three bytes at word 10 of a 16-bit part fill word 10 and the low byte of word 11, hence
        // masks 0000 and FF00. On an 8-bit part each byte has an entry of its own and only its low
        // half is compared.
        std::vector<std::pair<uint32_t, uint16_t>> compared;   // mask entries not 0xFFFF
    } cases[] = {
        {"x16 three bytes at 10", SchemeGeometry::Page(1024, 32, 16), 1, 3, 10, 3, 1, 3, {{10, 0x0000}, {11, 0xFF00}}},
        {"x8 two bytes at 7", SchemeGeometry::Page(2048, 64, 8), 0, 1, 7, 2, 0, 1, {{7, 0xFF00}, {8, 0xFF00}}},
        {"pages past the block", SchemeGeometry::Page(1024, 32, 16), 3, 2, 0, 2, 3, 2, {{0, 0}}},
        {"page past the block", SchemeGeometry::Page(1024, 32, 16), 4, 1, 1023, 2, 0, 1, {{1023, 0}}},
        {"bytes past the main area", SchemeGeometry::Page(1024, 32, 16), 0, 2, 1023, 3, 0, 2, {{1023, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        mpftest::SetParts(h.Host(), {{0, 63, 50}});
        // The settings must be in place before Build, which is when the scheme reads them.
        h.Host().Set("BBM location Page within Block", c.page);
        h.Host().Set("BBM location Pages", c.pages);
        h.Host().Set("BBM location in Main Area", c.offset);
        h.Host().Set("BBM bytes in Main Area", c.bytes);
        BadBlockMgr* s = h.Build(kSpecialMark);
        EXPECT_EQ(s->BB_MarkGetNumPages(0), c.num_pages);
        Query q = Ask(s, c.g, 0);
        EXPECT_EQ(q.page, c.first_page);
        std::vector<uint16_t> mask(c.g.main_words, 0xFFFF);
        for (const auto& m : c.compared)
            mask[m.first] = m.second;
        EXPECT_EQ(std::vector<uint16_t>(q.mask.begin(), q.mask.begin() + c.g.main_words), mask);
    }
}

// Follows one scan: start it, hand in the compare result of each page, then fetch the collected
// bad-block table.
TEST(SpecialMark, BlocksAreBadWhereAnyCheckedPageDiffers)
{
    SchemeGeometry g = SchemeGeometry::Page(1024, 32, 16);
    SchemeHarness h(g);
    mpftest::SetParts(h.Host(), {{0, 63, 50}});
    h.Host().Set("BBM location in Main Area", 10);
    h.Host().Set("BBM bytes in Main Area", 3);
    BadBlockMgr* s = h.Build(kSpecialMark);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    // One entry per page word, with a bit for each socket index whose data differed there; 0x4 is
    // socket index 2.
    std::vector<uint16_t> flags(g.main_words + g.spare_words, 0);
    // Block 4: page 0 erased everywhere, page 1 differs on socket index 2 in
    // word 11. Block 5: a difference outside the mark (word 12) counts not.
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 4, flags.data()), 0);
    flags[11] = 0x4;
    // Returns the sockets for which this page makes the block bad. The clean page 0 before it does
    // not cancel the finding.
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 4, flags.data()), 4);
    flags[11] = 0;
    flags[12] = 0xF;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 5, flags.data()), 0);
    // Filled with EE so that an entry the call leaves unwritten shows up in the comparison.
    std::vector<uint8_t> info(64, 0xEE);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    std::vector<uint8_t> want(64, 0);
    // The table is indexed by block and each entry is a socket mask, so block 4 holds 4 for socket
    // index 2.
    want[4] = 4;
    EXPECT_EQ(info, want);
    // The next scan starts clean.
    s->BB_InitialHandleBBMark();
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, std::vector<uint8_t>(64, 0));
    // Placement is the core's.
    h.PowerUp({{}, {}, {4}});
    // One entry per socket index: only index 2 has block 4 bad and moves on to block 5.
    EXPECT_EQ(h.Translate(4), (Dev{{4, 4, 5, 4}}));
}

// "ALG_MBBS: Partition n Start/Length/Size".
void SetStyleParts(testsupport::FakeFlashProgAPI& host, const std::vector<std::array<uint32_t, 3>>& parts)
{
    // Numbers partitions from 0 and writes nothing for unused ones. Size is the whole extent and
    // Length the data in it: {4, 6, 8} is blocks 4 to 11 with data in 4 to 9.
    for (size_t n = 0; n < parts.size(); n++) {
        std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        host.Set(base + "Start", parts[n][0]);
        host.Set(base + "Length", parts[n][1]);
        host.Set(base + "Size", parts[n][2]);
    }
}

// The partition index picks the style: up to BBS 0 in place, then up to BBS 1 by pairs, above that
// by skipping.
TEST(MultiStyle, ThreeStylesByPartitionIndex)
{
    SchemeHarness h;
    // Partition 0 in place, 1 by pairs, 2 skipped (default BBS 0 and 1).
    SetStyleParts(h.Host(), {{{0, 4, 4}}, {{4, 6, 8}}, {{12, 8, 12}}});
    BadBlockMgr* s = h.Build(kStyles);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
    // Only data blocks stay selected. The reserves 10, 11 and 20 to 23 drop out.
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 64), (Ranges{{0, 9}, {12, 19}}));
    // Socket index 1: 2 (style 1), 7 (pair 6/7), 13 (skipped).
    EXPECT_FALSE(h.PowerUp({{}, {2, 7, 13}}));
    EXPECT_EQ(h.Translate(1), (Dev{{1, 1, 1, 1}}));
    EXPECT_EQ(h.Translate(2), (Dev{{2, kNone, 2, 2}}));
    // Bad block 7 also rules out its partner 6 on that socket, while the pair 8/9 is unaffected.
    EXPECT_EQ(h.Translate(6), (Dev{{6, kNone, 6, 6}}));
    EXPECT_EQ(h.Translate(7), (Dev{{7, kNone, 7, 7}}));
    EXPECT_EQ(h.Translate(8), (Dev{{8, 8, 8, 8}}));
    EXPECT_EQ(h.Translate(12), (Dev{{12, 12, 12, 12}}));
    // Here the block moves to the next good one instead of being dropped, and only on socket index
    // 1.
    EXPECT_EQ(h.Translate(13), (Dev{{13, 14, 13, 13}}));
    EXPECT_EQ(h.Translate(11), (Dev{{11, 11, 11, 11}}));   // the pair 10/11 beyond the data
    EXPECT_EQ(h.Translate(40), (Dev{{kNone, kNone, kNone, kNone}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    // The socket without a device block gets no page, in program and blank
    // check alike.
    ImagePageInfo win = h.Window(2, 1);
    auto pd = h.Page(2, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_NE(pd.data[0], nullptr);
    // A null pointer is how the page tells that this socket has nothing to program, while the
    // others still get block 2.
    EXPECT_EQ(pd.data[1], nullptr);
}

// With these settings partitions 0 and 1 are in place, 2 is by pairs and 3 skips. The last has
// four blocks, of which 6, 7 and 8 are bad, leaving one for two data blocks.
TEST(MultiStyle, ShortPartitionsByStyle)
{
    SchemeHarness h;
    h.Host().Set("ALG_MBBS: BBS 0 partition", 1);
    h.Host().Set("ALG_MBBS: BBS 1 partition", 2);
    SetStyleParts(h.Host(), {{{0, 2, 2}}, {{2, 2, 2}}, {{4, 2, 2}}, {{6, 2, 4}}});
    h.Build(kStyles);
    // Socket index 0: partition 1 (in place) has no good block, which ends
    // style 1 there; socket index 3: the pair partition 2 has none; socket
    // index 2: three bad blocks in the skip partition 3.
    EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {6, 7, 8}, {5}}));
    // Guards the end() - 3 below, which would run off a shorter log.
    ASSERT_GE(h.Host().evtlog.size(), 3u);
    // Messages come in socket index order, but the text shows the host number, 4 minus the index:
    // index 0 is SKT 4, 2 is SKT 2, 3 is SKT 1.
    EXPECT_EQ(std::vector<std::string>(h.Host().evtlog.end() - 3, h.Host().evtlog.end()),
              (std::vector<std::string>{"Not enough blocks in partition 1 on SKT 4 \n",
                                        "Not enough blocks in partition 3 on SKT 2 \n",
                                        "Not enough blocks in partition 2 on SKT 1 \n"}));
    EXPECT_EQ(h.Translate(4)[3], kNone);
    // Partition 0 was mapped before partition 1 failed, and that mapping stays.
    EXPECT_EQ(h.Translate(0)[0], 0u);
}

TEST(MultiStyle, SetUpRefusals)
{
    // Limits behind the cases: 5 data blocks exceed size 4, block 7 already lies in 4 to 7, and 60
    // + 8 passes the 64 blocks of the device.
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 3>> parts;
        uint32_t bbs0, bbs1;
        const char* text;
    } cases[] = {
        {"data above the size", {{{0, 5, 4}}}, 0, 1, "Partition size too small for data."},
        {"overlap", {{{0, 4, 4}}, {{4, 4, 4}}, {{7, 1, 2}}}, 0, 1, "Partition overlap."},
        {"BBS above 15", {{{0, 4, 4}}}, 16, 17, "BBS Partition index error."},
        {"in place past the device", {{{60, 4, 8}}}, 0, 1, "Partition 0 does not lie on the device."},
        {"empty in-place partition", {{{0, 4, 4}}, {{4, 0, 0}}}, 1, 2, "Partition 1 does not lie on the device."},
        {"odd pair partition", {{{0, 4, 4}}, {{4, 3, 5}}}, 0, 1, "BBS 2 must be aligned to 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h;
        h.Host().Set("ALG_MBBS: BBS 0 partition", c.bbs0);
        h.Host().Set("ALG_MBBS: BBS 1 partition", c.bbs1);
        SetStyleParts(h.Host(), c.parts);
        // The refusal comes while the scheme is being built, before a power-up or any bad block is
        // involved.
        HostFault f = CatchHostFault([&] { h.Build(kStyles); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
    // No partition at all: nothing selected away, nothing mapped.
    SchemeHarness h;
    // Without partitions the whole device stays selected, yet each lookup finds no device block.
    h.Build(kStyles);
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 64), (Ranges{{0, 63}}));
    h.PowerUp({{}});
    EXPECT_EQ(h.Translate(0), (Dev{{kNone, kNone, kNone, kNone}}));
}

// With BBS 0 = 1 and BBS 1 = 0 the in-place range ends at partition 1 and the skip range already
// begins there, so the two overlap and the skip, which runs last, decides.
TEST(MultiStyle, StyleTwoEmptyWhenBbsOneIsNotAboveBbsZero)
{
    SchemeHarness h;
    h.Host().Set("ALG_MBBS: BBS 0 partition", 1);
    h.Host().Set("ALG_MBBS: BBS 1 partition", 0);
    SetStyleParts(h.Host(), {{{0, 4, 4}}, {{4, 2, 4}}, {{8, 2, 4}}});
    BadBlockMgr* s = h.Build(kStyles);
    // Kept to show after the second set-up that the same buffer is still in use, since callers may
    // hold this pointer.
    const uint16_t* marks = s->GetSpecialBBmark();
    // Partition 1 is mapped in place, then again by the skip.
    EXPECT_FALSE(h.PowerUp({{5}}));
    // The skip result: bad block 5 is replaced by 6. In place it would have had no block.
    EXPECT_EQ(h.Translate(5), (Dev{{6, 5, 5, 5}}));
    EXPECT_EQ(h.Translate(1), (Dev{{1, 1, 1, 1}}));
    // A second set-up reads the settings again and keeps the mark map.
    h.Host().Set("ALG_MBBS: BBS 1 partition", 2);
    s->Initialize();
    EXPECT_EQ(s->GetSpecialBBmark(), marks);
    EXPECT_FALSE(h.PowerUp({{5}}));
    // With BBS 1 = 2 the skip no longer reaches partition 1, so the in-place result stands and bad
    // block 5 has no substitute.
    EXPECT_EQ(h.Translate(5), (Dev{{kNone, 5, 5, 5}}));
    EXPECT_EQ(h.Translate(8), (Dev{{8, 8, 8, 8}}));
}

}   // namespace
