// What BadBlockMgr gives every scheme, seen through the "Skip Bad Blocks"
// scheme (ID 1), which adds only its translation and block counts: the
// start-up, the lists and the refusals, the listing in the event log, page
// data from the image window, the skip translation and the copy helpers.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "SchemeHarness.h"
#include "skip/BBMgr_Skip.h"

using testsupport::CatchHostFault;
using testsupport::FailReport;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

const uint32_t kSkip = 1;

// The event-log lines that are not the bad-block listing or the scheme name.
std::vector<std::string> Findings(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.compare(0, 3, "Skt") != 0 && l.compare(0, 22, "Bad blocking scheme = ") != 0)
            out.push_back(l);
    return out;
}

FailReport Refused(uint32_t socket_index) { return FailReport{6, 1u << socket_index, 0, 1, true}; }

// ---------------------------------------------------------------------------
// Refusal of sockets

struct RefusalCase {
    const char* what;
    uint32_t bad_max;
    uint32_t area_start;   // "Required good block area"; size 0: none
    uint32_t area_size;
    std::vector<std::vector<uint32_t>> bad;   // per socket index
    std::vector<std::string> texts;
    std::vector<FailReport> reports;
};

const RefusalCase kRefusals[] = {
    {"more bad blocks than allowed: all three listed, socket index 0 is Skt4",
     2, 0, 0, {{5, 6, 7}}, {"To many bad blocks on Skt4, need:4 blocks"}, {Refused(0)}},
    {"a fourth bad block is only counted", 2, 0, 0, {{5, 6, 7, 8}},
     {"To many bad blocks on Skt4, need:4 blocks"}, {Refused(0)}},
    {"block 0 bad on socket index 3 is Skt1", 8, 0, 0, {{}, {}, {}, {0}}, {"Block 0 is bad on Skt1"}, {Refused(3)}},
    {"a bad block in the required-good area", 8, 10, 4, {{}, {3, 12}}, {"Bad block in Required good block area on Skt3"},
     {Refused(1)}},
    {"the area ends before start + size", 8, 10, 4, {{}, {14}, {9}}, {}, {}},
    {"an area of size 0 holds no block", 8, 10, 0, {{}, {10}}, {}, {}},
    {"the first finding in list order decides", 8, 10, 4, {{}, {}, {0, 11}}, {"Block 0 is bad on Skt2"}, {Refused(2)}},
    {"an over-full list is refused for its count alone", 1, 0, 0, {{0, 1, 2}},
     {"To many bad blocks on Skt4, need:3 blocks"}, {Refused(0)}},
    {"one finding per socket, in socket order", 2, 20, 5, {{21}, {1, 2, 3}, {}, {0}},
     {"Bad block in Required good block area on Skt4", "To many bad blocks on Skt3, need:4 blocks",
      "Block 0 is bad on Skt1"},
     {Refused(0), Refused(1), Refused(3)}},
    {"as many bad blocks as allowed pass", 3, 0, 0, {{1, 2, 3}, {4, 5, 6}}, {}, {}},
};

TEST(SharedBehaviour, RefusesSocketsThatCannotTakeTheImage)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g;
        g.blk_bad_max = c.bad_max;
        SchemeHarness h(g);
        if (c.area_size || c.area_start) {
            h.Host().Set("Required good block area: Start block", c.area_start);
            h.Host().Set("Required good block area: Number of blocks", c.area_size);
        }
        h.Build(kSkip);
        EXPECT_FALSE(h.PowerUp(c.bad));
        EXPECT_EQ(Findings(h.Host().evtlog), c.texts);
        EXPECT_EQ(h.Host().fail_reports, c.reports);
        for (int r : h.report_results)
            EXPECT_EQ(r, 0);
    }
}

TEST(SharedBehaviour, AnOverFullListIsTrimmedToTheMostAllowed)
{
    SchemeGeometry g;
    g.blk_bad_max = 2;
    SchemeHarness h(g);
    h.Build(kSkip);
    h.PowerUp({{5, 6, 7, 8}});
    // The listing names the count found and the three held.
    EXPECT_EQ(h.Host().evtlog[1], "Skt4 bad blocks= < 4> found(only  3 listed) 5, 6, 7,");
    // After the check the list holds 5 and 6 only: image block 5 skips two.
    EXPECT_EQ(h.Translate(5)[0], 7u);
}

TEST(SharedBehaviour, AHostThatStopsMakesTheCheckAnswerStop)
{
    SchemeHarness h;
    h.Host().fail_answers = {true, false};
    h.Build(kSkip);
    EXPECT_TRUE(h.PowerUp({{0}, {}, {0}, {0}}));
    // Every failing socket is still reported.
    EXPECT_EQ(h.Host().fail_reports.size(), 3u);
    EXPECT_FALSE(h.Host().fail_reports[1].answer);
}

TEST(SharedBehaviour, ListsBeforeInitializeAreAnAssertion)
{
    SchemeHarness h;
    BadBlockMgr* s = h.Construct(kSkip);
    for (int op = 0; op < 2; op++) {
        HostFault f = CatchHostFault([&] {
            if (op == 0)
                s->ReportBadBlock(1, 3);
            else
                s->NewDevicesNotify();
        });
        EXPECT_EQ(f.code, 32u);
        EXPECT_EQ(f.text, "not intialized");
    }
}

TEST(SharedBehaviour, TheRequiredGoodAreaMustLieOnTheDevice)
{
    struct Case {
        const char* what;
        uint32_t start;
        uint32_t size;
        bool refused;
    } cases[] = {
        {"ends at the device's end", 60, 4, false},
        {"one block past the end", 60, 5, true},
        {"a sum that wraps at 32 bits is still past the end", 0xFFFFFFF0u, 0x20, true},
        {"a size that wraps at 32 bits", 1, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;   // 64 blocks
        h.Host().Set("Required good block area: Start block", c.start);
        h.Host().Set("Required good block area: Number of blocks", c.size);
        HostFault f = CatchHostFault([&] { h.Build(kSkip); });
        if (c.refused) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, "NeededGoodBlock area exceeds device size.");
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
        }
    }
}

TEST(SharedBehaviour, LogsTheSpareAreaSetting)
{
    const char* texts[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31", "unkonw option"};
    for (uint32_t v = 0; v < 7; v++) {
        SchemeHarness h;
        h.Host().Set("Spare area", v);
        h.Build(kSkip);
        ASSERT_EQ(h.Host().evtlog.size(), 2u);
        EXPECT_EQ(h.Host().evtlog[1], std::string("Spare Area settings = ") + texts[v]);
    }
    SchemeHarness h;
    h.Build(kSkip);
    EXPECT_EQ(h.Host().evtlog.size(), 1u);
}

TEST(SharedBehaviour, InitializeEnablesTheSpareAndRegistersTheScheme)
{
    SchemeHarness h;
    BadBlockMgr* s = h.Construct(kSkip);
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 1024u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 1024u);
    s->Initialize();
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 1056u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 1056u);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, s);
    // A second Initialize reuses the lists and empties them.
    h.PowerUp({{3}});
    s->Initialize();
    EXPECT_EQ(h.Translate(3)[0], 3u);
    h.Destroy();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

TEST(SharedBehaviour, TheBaseDefaultsOfTheContract)
{
    SchemeHarness h;
    BadBlockMgr* s = h.Build(kSkip);
    int page = 0;
    int block = 0;
    EXPECT_EQ(s->ReportBackBadBlock(nullptr), 0);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(s->GetBlocksToMarkBad(nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(s->FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(s->EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0);
    EXPECT_EQ(s->GetPreProgBlock(0, nullptr), -1);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_MarkQueryPage(0, 0, page, nullptr, nullptr), 0);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 0);
    EXPECT_EQ(s->BB_TableQueryPage(0, block, page), 0);
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, nullptr), 0);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(nullptr), 0);
    EXPECT_EQ(s->GetPIValue(nullptr, 0), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(s->NeedBBMStyleErase(), 0);
    EXPECT_EQ(s->ErrorBitsAllowedPerSector(0), -1);
    EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(0), -1);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

// ---------------------------------------------------------------------------
// The listing

TEST(SharedBehaviour, ListsEachSocketsBadBlocks)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.SetActiveSockets(0xF);
    h.Build(kSkip);
    h.PowerUp({{}, {12, 345, 1001}});
    std::vector<std::string> expected = {"Bad blocking scheme = Skip Bad Blocks", "Skt4 bad blocks= < 0>",
                                         "Skt3 bad blocks= < 3> 12, 345, 1001,", "Skt2 bad blocks= < 0>",
                                         "Skt1 bad blocks= < 0>"};
    EXPECT_EQ(h.Host().evtlog, expected);
}

TEST(SharedBehaviour, ListsTheBlocksOfADisabledSocketToo)
{
    SchemeHarness h(SchemeGeometry::Device());
    h.SetActiveSockets(0xD);   // socket index 1 takes no part
    h.Build(kSkip);
    h.PowerUp({{7}, {12, 345, 1001}});
    EXPECT_EQ(h.Host().evtlog[1], "Skt4 bad blocks= < 1> 7,");
    EXPECT_EQ(h.Host().evtlog[2], "Skt3 bad blocks= <disabled>  12, 345, 1001,");
}

TEST(SharedBehaviour, BreaksALongListingAfterACommaWithin85Characters)
{
    SchemeGeometry g;
    g.dev_blocks = 200;
    g.blk_bad_max = 30;
    SchemeHarness h(g);
    h.Build(kSkip);
    std::vector<uint32_t> bad;
    for (uint32_t b = 100; b < 120; b++)
        bad.push_back(b);
    h.PowerUp({bad});
    // "Skt4 bad blocks= <20>" is 21 characters, each entry 5: twelve entries
    // make 81; a thirteenth would end its comma at the 86th.
    EXPECT_EQ(h.Host().evtlog[1],
              "Skt4 bad blocks= <20> 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,");
    EXPECT_EQ(h.Host().evtlog[2], " 112, 113, 114, 115, 116, 117, 118, 119,");
    EXPECT_EQ(h.Host().evtlog[3], "Skt3 bad blocks= < 0>");
}

TEST(SharedBehaviour, MgrLogMsgLineBreaking)
{
    std::string x80(80, 'x');
    struct Case {
        const char* what;
        std::string text;
        int buf_len;
        std::vector<std::string> lines;
    } cases[] = {
        {"85 characters are one line", x80 + ",yyyy", 200, {x80 + ",yyyy"}},
        {"86 characters break after the last comma", x80 + ",yyyyy", 200, {x80 + ",", "yyyyy"}},
        {"a comma at the 86th character does not count", std::string(50, 'a') + "," + std::string(34, 'b') + ",zz",
         200, {std::string(50, 'a') + ",", std::string(34, 'b') + ",zz"}},
        {"a run without a comma is cut at 85", std::string(100, 'r'), 200,
         {std::string(85, 'r'), std::string(15, 'r')}},
        {"only the buffer is read", std::string(100, 'q'), 10, {std::string(10, 'q')}},
        {"an empty text is one empty line", "", 10, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        BadBlockMgr* s = h.Construct(kSkip);
        h.Host().evtlog.clear();
        s->MgrLogMsg(c.text.c_str(), c.buf_len);
        EXPECT_EQ(h.Host().evtlog, c.lines);
    }
}

// ---------------------------------------------------------------------------
// Page data from the window

TEST(SharedBehaviour, PageDataComesFromTheImageWindow)
{
    SchemeHarness h;   // 4 pages of 2112 bytes per block
    BadBlockMgr* s = h.Build(kSkip);
    ImagePageInfo win = h.Window(2, 2);
    testsupport::SchemeHarness::PageData pd = h.Page(2, 0, win);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(pd.data[0], win.beg_data_p);
    for (int sk = 1; sk < 4; sk++)
        EXPECT_EQ(pd.data[sk], pd.data[0]);
    pd = h.Page(3, 1, win);
    EXPECT_EQ(pd.data[0], win.beg_data_p + 5 * 2112);
    EXPECT_EQ(std::vector<uint8_t>(pd.data[0], pd.data[0] + 2112), h.StampedPage(3, 1));
    uint8_t* read = nullptr;
    s->PageDataGetRead(3, 3, read, win);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 2112), h.StampedPage(3, 3));
}

// A scheme that builds its own pages for programming but keeps the base's
// read path: reads get the plain image page.
class OwnPages : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    void PageDataGet(uint32_t, uint32_t, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo&) override
    {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; s++)
            data[s] = built;
    }
    uint8_t built[4] = {1, 2, 3, 4};
};

TEST(SharedBehaviour, ReadsGetTheImagePageWhenOnlyPageDataGetIsOverridden)
{
    SchemeHarness h;
    BadBlockMgr::BB_SCHEME_PARAMS p = h.Params();
    OwnPages* s = new (BadBlockMgr::ALIGNED_BUF)
        OwnPages(p.dev_blocks, p.img_blocks, p.pages_per_blk, p.blk_bad_max, p.main_words, p.spare_words, p.api_p,
                 static_cast<uint8_t>(p.data_width), 0, 0, 0, 0, 0, 0);
    s->Initialize();
    ImagePageInfo win = h.Window(0, 2);
    uint8_t* read = nullptr;
    s->PageDataGetRead(1, 2, read, win);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 2112), h.StampedPage(1, 2));
    s->DeleteObj();
}

TEST(SharedBehaviour, PageDataOfEveryPageForm)
{
    struct Case {
        uint32_t main_words, spare_words, width, page_bytes;
    } cases[] = {
        {512, 16, 8, 528}, {2048, 64, 8, 2112}, {256, 8, 16, 528}, {1024, 32, 16, 2112}, {2048, 64, 16, 4224},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_bytes);
        SchemeGeometry g = SchemeGeometry::Page(c.main_words, c.spare_words, c.width);
        g.dev_blocks = 1024;
        g.img_blocks = 1000;
        g.pages_per_blk = 32;
        SchemeHarness h(g);
        h.Build(kSkip);
        ImagePageInfo win = h.Window(997, 3);
        testsupport::SchemeHarness::PageData pd = h.Page(999, 31, win);
        EXPECT_EQ(pd.data[0], win.beg_data_p + (2 * 32 + 31) * c.page_bytes);
        EXPECT_EQ(std::vector<uint8_t>(pd.data[0], pd.data[0] + c.page_bytes), h.StampedPage(999, 31));
        EXPECT_EQ(pd.data[0] + c.page_bytes - 1, win.end_data_p);
    }
}

TEST(SharedBehaviour, PageDataOutsideTheImageOrWindowIsRefused)
{
    SchemeGeometry g;
    g.img_blocks = 60;   // the skip programs 64 - 8 = 56 of them
    struct Case {
        const char* what;
        uint32_t block;
        uint32_t page;
        int shorten;   // bytes taken off the window's end
        bool refused;
    } cases[] = {
        {"the last page of the window", 3, 3, 0, false},
        {"a window one byte short", 3, 3, 1, true},
        {"a page number equal to the pages per block", 2, 4, 0, true},
        {"a page past the block", 2, 9, 0, true},
        {"a block before the window", 1, 0, 0, true},
        {"a block past the window", 4, 0, 0, true},
        {"a block past the image", 60, 0, 0, true},
        {"a block past the blocks programmed and read", 57, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(g);
        h.Build(kSkip);
        ImagePageInfo win = h.Window(c.block >= 56 ? c.block : 2, 2);
        win.end_data_p -= c.shorten;
        HostFault f = CatchHostFault([&] { h.Page(c.block, c.page, win); });
        if (c.refused) {
            EXPECT_EQ(f.code, 40u);
            EXPECT_FALSE(f.has_text);
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
        }
    }
    // The block count itself passes, as long as the page is in the window.
    SchemeHarness h(g);
    h.Build(kSkip);
    ImagePageInfo win = h.Window(56, 1);
    EXPECT_EQ(h.Page(56, 0, win).data[0], win.beg_data_p);
}

// ---------------------------------------------------------------------------
// The skip translation

// The reference: the (img - start)-th good block from start, counted from 0.
uint32_t NthGood(uint32_t img, uint32_t start, const std::set<uint32_t>& bad)
{
    if (img < start)
        return img;
    uint32_t good = 0;
    for (uint32_t d = start;; d++) {
        if (bad.count(d))
            continue;
        if (good == img - start)
            return d;
        good++;
    }
}

TEST(SharedBehaviour, SkipTranslationWorkedExamples)
{
    struct Case {
        const char* what;
        uint32_t start;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> img;
        std::vector<uint32_t> dev;
    } cases[] = {
        {"start 0, bad 2 and 3", 0, {2, 3}, {0, 1, 2, 3}, {0, 1, 4, 5}},
        {"a bad block below the start is not skipped", 5, {2}, {2, 5}, {2, 5}},
        {"skipped blocks that are bad are skipped too", 5, {2, 6, 7}, {5, 6, 7}, {5, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        BadBlockMgr* s = h.Build(kSkip);
        h.PowerUp({c.bad, {}, c.bad});
        for (size_t i = 0; i < c.img.size(); i++) {
            uint32_t dev[4] = {0, 0, 0, 0};
            s->BlockNumTranslate_Skip(c.img[i], dev, c.start);
            EXPECT_EQ(dev[0], c.dev[i]) << c.img[i];
            EXPECT_EQ(dev[1], c.img[i]);
            EXPECT_EQ(dev[2], c.dev[i]);
        }
    }
}

TEST(SharedBehaviour, SkipTranslationIsTheNthGoodBlockOnRandomLists)
{
    std::mt19937 rng(20240411);
    SchemeGeometry g;
    g.dev_blocks = 256;
    g.img_blocks = 200;
    g.blk_bad_max = 40;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kSkip);
    for (int round = 0; round < 20; round++) {
        std::vector<std::vector<uint32_t>> bad(4);
        std::set<uint32_t> sets[4];
        for (int sk = 0; sk < 4; sk++) {
            while (sets[sk].size() < rng() % 40)
                sets[sk].insert(rng() % 256);
            bad[sk].assign(sets[sk].begin(), sets[sk].end());
        }
        h.Host().evtlog.clear();
        h.PowerUp(bad);
        uint32_t start = rng() % 32;
        for (uint32_t img = 0; img < 200; img += 7) {
            uint32_t dev[4];
            s->BlockNumTranslate_Skip(img, dev, start);
            for (int sk = 0; sk < 4; sk++)
                ASSERT_EQ(dev[sk], NthGood(img, start, sets[sk])) << "round " << round << " socket " << sk;
        }
    }
}

TEST(SharedBehaviour, SkipTranslationFailsOnlyOnActiveSockets)
{
    SchemeGeometry g;
    g.dev_blocks = 16;
    g.img_blocks = 16;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(kSkip);
    h.PowerUp({{}, {}, {3, 4}});
    h.SetActiveSockets(0xB);   // socket index 2 takes no part
    uint32_t dev[4];
    s->BlockNumTranslate_Skip(14, dev, 0);
    EXPECT_EQ(dev[2], 16u);   // out of range, kept without failure
    EXPECT_EQ(dev[0], 14u);
    h.SetActiveSockets(0xF);
    HostFault f = CatchHostFault([&] { s->BlockNumTranslate_Skip(14, dev, 0); });
    EXPECT_EQ(f.code, 40u);
    EXPECT_FALSE(f.has_text);
}

// ---------------------------------------------------------------------------
// Copy helpers

TEST(SharedBehaviour, SwapEndian)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> src;
        uint8_t bits;
        std::vector<uint8_t> out;
        const char* error;
    } cases[] = {
        {"8 bits copy", {1, 2, 3, 4}, 8, {1, 2, 3, 4}, nullptr},
        {"16 bits exchange each pair", {1, 2, 3, 4}, 16, {2, 1, 4, 3}, nullptr},
        {"32 bits reverse each group", {1, 2, 3, 4, 5, 6, 7, 8}, 32, {4, 3, 2, 1, 8, 7, 6, 5}, nullptr},
        {"0 bits is the bus width", {1, 2, 3, 4}, 0, {2, 1, 4, 3}, nullptr},
        {"an odd count for 16 bits", {1, 2, 3}, 16, {}, "wrong parameters A\n"},
        {"a count not of 4 for 32 bits", {1, 2, 3, 4, 5, 6}, 32, {}, "wrong parameters A\n"},
        {"another width", {1, 2, 3}, 24, {}, "wrong parameters 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h;
        BadBlockMgr* s = h.Construct(kSkip);
        for (int in_place = 0; in_place < 2; in_place++) {
            std::vector<uint8_t> src = c.src;
            std::vector<uint8_t> dst(src.size(), 0xEE);
            HostFault f = CatchHostFault([&] {
                s->BBMgr_SwapEndian(src.data(), static_cast<uint32_t>(src.size()), in_place ? nullptr : dst.data(),
                                    c.bits);
            });
            if (c.error) {
                EXPECT_EQ(f.code, 553u);
                EXPECT_EQ(f.text, c.error);
            } else {
                EXPECT_EQ(in_place ? src : dst, c.out);
            }
        }
    }
    SchemeHarness h;
    BadBlockMgr* s = h.Construct(kSkip);
    HostFault f = CatchHostFault([&] { s->BBMgr_SwapEndian(nullptr, 4, nullptr, 16); });
    EXPECT_EQ(f.text, "wrong parameters 1\n");
    // Count 0 is a whole page.
    std::vector<uint8_t> page = h.StampedPage(7, 1);
    std::vector<uint8_t> swapped(page.size());
    s->BBMgr_SwapEndian(page.data(), 0, swapped.data(), 0);
    for (size_t i = 0; i < page.size(); i += 2) {
        ASSERT_EQ(swapped[i], page[i + 1]);
        ASSERT_EQ(swapped[i + 1], page[i]);
    }
}

TEST(SharedBehaviour, TableCopyForEightAndSixteenBitParts)
{
    SchemeHarness h;
    BadBlockMgr* s = h.Construct(kSkip);
    uint8_t words[4] = {0x12, 0x34, 0x56, 0x78};
    uint8_t out[4] = {0, 0, 0, 0};
    s->BBTable_Flexmemcpy(out, words, 2, 8);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x78);
    EXPECT_EQ(out[2], 0x00);
    s->BBTable_Flexmemcpy(out, words, 2, 0);   // this part is 16 bits wide
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(words, words + 4));
    // Words 0: a whole page of main and spare words.
    std::vector<uint8_t> page = h.StampedPage(1, 2);
    std::vector<uint8_t> copy(page.size() / 2 + 1, 0xEE);
    s->BBTable_Flexmemcpy(copy.data(), page.data(), 0, 8);
    EXPECT_EQ(copy[1055], page[2111]);
    EXPECT_EQ(copy[1056], 0xEE);
    HostFault f = CatchHostFault([&] { s->BBTable_Flexmemcpy(out, words, 2, 12); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "BBTable_Flexmemcpy Error\n");
}

TEST(SharedBehaviour, BadBlockTableOfASocket)
{
    SchemeHarness h;
    BadBlockMgr* s = h.Build(kSkip);
    h.PowerUp({{}, {3, 9}});
    uint32_t* table = nullptr;
    EXPECT_EQ(s->GetBadBlockTable(1, &table), 2u);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 3u);
    EXPECT_EQ(table[1], 9u);
    EXPECT_EQ(table[2], 0u);
    EXPECT_EQ(s->GetBadBlockTable(0, &table), 0u);
    EXPECT_EQ(table[0], 0u);
    HostFault f = CatchHostFault([&] { s->GetBadBlockTable(0, nullptr); });
    EXPECT_EQ(f.code, 32u);
    EXPECT_EQ(f.text, "assert failed: pBBTable != NULL");
    f = CatchHostFault([&] { s->GetBadBlockTable(4, &table); });
    EXPECT_EQ(f.text, "assert failed: nDUT < MAX_SOCKET_NUM");
}

TEST(SharedBehaviour, RequiredFeatureIsMissingAtTheCallersLine)
{
    SchemeHarness h;
    BadBlockMgr* s = h.Construct(kSkip);
    uint32_t v = 0;
    h.Host().Set("Present", 42);
    EXPECT_TRUE(s->SFValueGetPrivate("Present", &v, 10, "caller.cpp"));
    EXPECT_EQ(v, 42u);
    HostFault f = CatchHostFault([&] { s->SFValueGetPrivate("Absent", &v, 1234, "caller.cpp"); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Missing parameter: Absent");
    EXPECT_EQ(f.line, 1234u);
    EXPECT_EQ(f.file, "caller.cpp");
}

TEST(SharedBehaviour, UserDataSizeCheck)
{
    struct Case {
        const char* what;
        const char* size_text;
        uint32_t max;
        uint32_t dev_avail, die_avail_start, die_avail_end, die_img_start, die_img_end;
        const char* error;   // NULL: fits
    } cases[] = {
        {"fits exactly", "1000", 1000, 0, 0, 0, 0, 0, nullptr},
        {"one byte too many", "1001", 1000, 0, 0, 0, 0, 0,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {"a size past 32 bits does not wrap into a small one", "4294967297", 4096, 0, 0, 0, 0, 0,
         "User data image size exceeds maximum available size (4294967295 bytes provided, 4096 bytes max)"},
        {"multi-die: the whole device", "6000", 9000, 5000, 0, 0, 0, 0,
         "Whole user data image size exceeds whole maximum available size on the devic (6000 bytes provided, 5000 "
         "bytes max)"},
        {"multi-die: the die's image part", "100", 9000, 5000, 100, 600, 100, 700,
         "User data image size for the Die exceeds maximum available size on the Die (600 bytes provided, 500 bytes "
         "max)"},
        {"multi-die: the scheme's room on the die", "100", 400, 5000, 100, 600, 100, 500,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme "
         "(500 bytes provided, 400 bytes max)"},
        {"multi-die: everything fits", "100", 500, 5000, 100, 600, 100, 500, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g;
        g.dev_avail_size = c.dev_avail;
        g.die_avail_start = c.die_avail_start;
        g.die_avail_end = c.die_avail_end;
        g.die_img_start = c.die_img_start;
        g.die_img_end = c.die_img_end;
        SchemeHarness h(g);
        BadBlockMgr* s = h.Construct(kSkip);
        h.Host().image_size_text = c.size_text;
        uint32_t got = 0;
        HostFault f = CatchHostFault([&] { got = s->UserDataSizeCheck(c.max); });
        if (c.error) {
            EXPECT_EQ(f.code, 41u);
            EXPECT_EQ(f.text, c.error);
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
            EXPECT_EQ(got, static_cast<uint32_t>(std::stoul(c.size_text)));
        }
    }
}

}  // namespace
