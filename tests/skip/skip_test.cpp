// "None", "Skip Bad Blocks", "Qualcomm MSM6100 style" and the two rows that
// build a skip object under their own name.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SchemeHarness.h"
#include "dbgcon.h"

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

namespace {

// One device block per socket index, so a single comparison checks all four sockets; a Translate
// result is read this way throughout.
typedef std::array<uint32_t, 4> Dev;

TEST(None, ProgramsBlockForBlockAndRefusesNoSocket)
{
    // The program count stops at the 64 device blocks, while the read count keeps the image's 80.
    SchemeGeometry g;
    g.dev_blocks = 64;
    g.img_blocks = 80;   // larger than the device
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(0);
    EXPECT_EQ(s->NumBlocksProgGet(), 64u);
    EXPECT_EQ(s->NumBlocksReadGet(), 80u);
    // Block 0 is bad on socket indexes 0, 1 and 3, which the skip schemes below refuse; here it
    // must leave no fail report.
    EXPECT_FALSE(h.PowerUp({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0}, {}, {0, 12}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
    EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
    // Block 12 is bad on socket index 3 and is still used for image block 12, as nothing is
    // skipped.
    EXPECT_EQ(h.Translate(12), (Dev{{12, 12, 12, 12}}));
    // The bad blocks are still listed.
    EXPECT_EQ(h.Host().evtlog[4], "Skt1 bad blocks= < 2> 0, 12,");
}

// The value 1 is accepted only with 2048 main words; any other page size raises a host fault from
// Build, and the value 2 leaves the offset at 0.
TEST(None, MarkerOffsetSetting)
{
    struct Case {
        const char* what;
        uint32_t main_words;
        bool set;
        uint32_t value;
        uint32_t offset;   // GetBadBlockMarkOffset
        bool refused;
    } cases[] = {
        {"not set", 2048, false, 0, 0, false},
        {"1 on a 2048-word page reads the mark at 48", 2048, true, 1, 48, false},
        {"1 on another page is refused", 1024, true, 1, 0, true},
        {"other values have no effect", 1024, true, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g = SchemeGeometry::Page(c.main_words, 64, 16);
        SchemeHarness h(g);
        if (c.set)
            h.Host().Set("Bad Block Marker Offset", c.value);
        // Build runs inside the catch for every row, so code 0 stands for no fault. The offset is
        // compared only then, and a refused row's offset column goes unused.
        HostFault f = CatchHostFault([&] { h.Build(0); });
        if (c.refused) {
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, "Invalid setting for \"BB Marker Offset\"");
        } else {
            EXPECT_EQ(f.code, 0u) << f.what();
            EXPECT_EQ(h.MarkOffset(), c.offset);
        }
    }
}

// The program count is the smaller of the image size and the device size less the worst case: 4096
// - 80 = 4016, 100 because it is below 4096 - 20, and 64 - 8 = 56 although the image has 60.
// Reading has the same limit, unlike "None".
TEST(Skip, UsesEveryBlockButTheWorstCaseBadBlocks)
{
    struct Case {
        uint32_t dev, img, bad_max, prog;
    } cases[] = {
        {4096, 4096, 80, 4016},
        {4096, 100, 20, 100},
        {64, 60, 8, 56},
    };
    for (const Case& c : cases) {
        SchemeGeometry g;
        g.dev_blocks = c.dev;
        g.img_blocks = c.img;
        g.blk_bad_max = c.bad_max;
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(1);
        EXPECT_EQ(s->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s->NumBlocksReadGet(), c.prog);
    }
}

// The same placement and refusals under every name that builds a skip.
TEST(Skip, PlacesEachSocketsImageOnItsGoodBlocks)
{
    const uint32_t ids[] = {1, 0xB5, 0x116, 6};
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        SchemeGeometry g = SchemeGeometry::Device();
        g.img_blocks = 100;
        g.blk_bad_max = 20;
        SchemeHarness h(g);
        BadBlockMgr* s = h.Build(id);
        // The fourth socket has no list and behaves as one without bad blocks.
        EXPECT_FALSE(h.PowerUp({{2, 3}, {}, {50}}));
        EXPECT_TRUE(h.Host().fail_reports.empty());
        EXPECT_EQ(s->NumBlocksProgGet(), 100u);
        EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
        EXPECT_EQ(h.Translate(1), (Dev{{1, 1, 1, 1}}));
        EXPECT_EQ(h.Translate(2), (Dev{{4, 2, 2, 2}}));
        // Index 0 has two bad blocks below, so 50 moves to 52; on index 2 block 50 is itself bad,
        // so the image block takes 51.
        EXPECT_EQ(h.Translate(50), (Dev{{52, 50, 51, 50}}));
        EXPECT_EQ(h.Translate(99), (Dev{{101, 99, 100, 99}}));
        // Block 0 bad: the socket is refused.
        h.Host().evtlog.clear();
        // PowerUp returns false here too, so the refusal shows only in the log and the fail
        // report. The log uses the host's socket number, 3, while the mask has the bit of socket
        // index 1.
        EXPECT_FALSE(h.PowerUp({{}, {0}}));
        EXPECT_EQ(h.Host().evtlog.back(), "Block 0 is bad on Skt3");
        ASSERT_EQ(h.Host().fail_reports.size(), 1u);
        EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    }
}

TEST(Skip, ATranslationPastTheDeviceFailsOnEverySocket)
{
    SchemeGeometry g;
    g.dev_blocks = 16;
    g.img_blocks = 16;
    SchemeHarness h(g);
    h.Build(1);
    h.PowerUp({{}, {}, {3, 4}});
    h.SetActiveSockets(0xB);   // socket index 2 takes no part, and still fails
    // With blocks 3 and 4 bad, index 2 has 14 good blocks for image blocks 0 to 13, so image block
    // 14 finds none.
    HostFault f = CatchHostFault([&] { h.Translate(14); });
    EXPECT_EQ(f.code, 40u);
    EXPECT_FALSE(f.has_text);
    // 13 + 2 skipped blocks = 15, the last device block; the harness still translates after the
    // fault.
    EXPECT_EQ(h.Translate(13)[2], 15u);
}

TEST(Skip, DestructorsTraceTheirClassAndTheirBases)
{
    struct Case {
        uint32_t id;
        const char* trace;
    } cases[] = {
        {0, "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
        {1, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {0xB5, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {6, "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const Case& c : cases) {
        SchemeHarness h;
        // Counted before Build, so equality after Destroy shows that the scheme returned all the
        // pool blocks it took.
        uint32_t blocks = h.PoolBlocks();
        h.Build(c.id);
        // Cleared after Build so that the exact comparison sees only the destructors' output,
        // derived class first.
        dbgcon::Clear();
        h.Destroy();
        EXPECT_EQ(dbgcon::Contents(), c.trace) << c.id;
        EXPECT_EQ(h.PoolBlocks(), blocks);
    }
}

}  // namespace
