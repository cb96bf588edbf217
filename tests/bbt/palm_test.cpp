// "Palm MultiPartition" through BadBlockMgr: the three areas, the reserves,
// the per-partition refusals and a socket whose OS image would run past the
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeHarness.h"

namespace {

using testsupport::CatchHostFault;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

typedef std::array<uint32_t, 4> Dev;

using testsupport::Logged;

void SetPalm(testsupport::FakeFlashProgAPI& h, uint32_t boot_max, uint32_t tokens_max, uint32_t tokens, uint32_t os)
{
    h.Set("PMP: BootCode Parition MaxBB", boot_max);
    h.Set("PMP: Tokens Parition MaxBB", tokens_max);
    h.Set("PMP: Tokens Parition Physical Block starts", tokens);
    h.Set("PMP: OS Image Parition Physical Block starts", os);
}

SchemeGeometry PalmGeometry()
{
    SchemeGeometry g = SchemeGeometry::Small();
    g.dev_blocks = 512;
    g.img_blocks = 400;
    g.blk_bad_max = 12;
    return g;
}

// 4, 8, 100, 300: blocks 96..99 and 292..299 deselected; each partition
// skips from its own start.
TEST(PalmMultiPartition, ThreeAreasSkipFromTheirOwnStarts)
{
    SchemeHarness h(PalmGeometry());
    SetPalm(h.Host(), 4, 8, 100, 300);
    ASSERT_NE(h.Build(93), nullptr);
    for (uint32_t b = 0; b < 400; b++)
        EXPECT_EQ(h.Host().Selected(1, b), !((b >= 96 && b < 100) || (b >= 292 && b < 300))) << b;
    EXPECT_FALSE(h.PowerUp({{5}, {100}, {300}, {511}}));
    EXPECT_EQ(h.Translate(5), (Dev{6, 5, 5, 5}));
    EXPECT_EQ(h.Translate(100), (Dev{100, 101, 100, 100}));
    EXPECT_EQ(h.Translate(300), (Dev{300, 300, 301, 300}));
    // Every reserve block on the highest block good on all sockets.
    EXPECT_EQ(h.Translate(97), (Dev{510, 510, 510, 510}));
    EXPECT_EQ(h.Translate(295), (Dev{510, 510, 510, 510}));
    EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 400u);
    EXPECT_TRUE(h.Host().fail_reports.empty());
}

// Too many bad blocks in the boot code or the tokens partition: the socket
// is reported with its own line; one at the OS start counts for neither.
TEST(PalmMultiPartition, PerPartitionRefusals)
{
    SchemeHarness h(PalmGeometry());
    SetPalm(h.Host(), 2, 2, 100, 300);
    ASSERT_NE(h.Build(93), nullptr);
    EXPECT_FALSE(h.PowerUp({{1, 2, 3}, {100, 101, 299}, {100, 101, 300}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "There are too many bad blocks#3 in bootcode partition on DUT4 \n"));
    EXPECT_TRUE(Logged(h.Host(), "There are too many bad blocks#3 in tokens partition on DUT3 \n"));
    ASSERT_EQ(h.Host().fail_reports.size(), 2u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 1u);
    EXPECT_EQ(h.Host().fail_reports[1].skt_mask, 2u);
    EXPECT_EQ(h.Host().fail_reports[0].op, 6u);
}

// With the image up to the device's end, a socket with a bad OS block would
// place its last block past the device: it alone sits out, and translating
// that block ends nothing.
TEST(PalmMultiPartition, AnOsSocketSitsOutAlone)
{
    SchemeGeometry g = PalmGeometry();
    g.img_blocks = 512;
    g.blk_bad_max = 4;
    SchemeHarness h(g);
    SetPalm(h.Host(), 2, 2, 100, 300);
    ASSERT_NE(h.Build(93), nullptr);
    ASSERT_EQ(h.Scheme()->NumBlocksProgGet(), 512u);
    EXPECT_FALSE(h.PowerUp({{}, {400}, {}, {}}));
    EXPECT_TRUE(Logged(h.Host(), "Not enough good blocks for the image on Skt3"));
    ASSERT_EQ(h.Host().fail_reports.size(), 1u);
    EXPECT_EQ(h.Host().fail_reports[0].skt_mask, 2u);
    Dev last = h.Translate(511);
    EXPECT_EQ(last[0], 511u);
    EXPECT_EQ(last[2], 511u);
}

TEST(PalmMultiPartition, SetUpRefusals)
{
    struct Case {
        std::vector<uint32_t> v;   // boot max, tokens max, tokens start, OS start; fewer: missing
        std::string text;
    } cases[] = {
        {{}, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {{4}, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {{4, 8}, "Missed PMP: Tokens Parition Physical Block starts'"},
        {{4, 8, 100}, "Missed PMP: OS Image Parition Physical Block starts'"},
        {{101, 8, 100, 300}, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {{4, 8, 300, 300}, "ERROR: m_dwTokensPhyStartBlock>=m_dwOSImagePhyStartBlock"},
        {{4, 8, 100, 513}, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks"},
        {{4, 200, 100, 300}, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
    };
    const char* names[] = {"PMP: BootCode Parition MaxBB", "PMP: Tokens Parition MaxBB",
                           "PMP: Tokens Parition Physical Block starts", "PMP: OS Image Parition Physical Block starts"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(PalmGeometry());
        for (size_t i = 0; i < c.v.size(); i++)
            h.Host().Set(names[i], c.v[i]);
        HostFault f = CatchHostFault([&] { h.Build(93); });
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
    }
}

}   // namespace
