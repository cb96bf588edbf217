// The partition skips that add one rule to the core: "QMP with BRCM ECC"
// (231), "Skip with mixed ECC" (259), "Harman Multiple Partition V2 style"
// (221) and "BroadCom XOR Remapping" (86), through the scheme harness.
#include <gtest/gtest.h>

#include <string>

#include "MpfTestSupport.h"
#include "dbgcon.h"

using namespace mpftest;

namespace {

const uint32_t kBrcm = 231;
const uint32_t kMixedEcc = 259;
const uint32_t kHarmanV2 = 221;
const uint32_t kXor = 86;

TEST(MpfAdditions, BrcmIsTheCoreUnderItsOwnName)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    dbgcon::Clear();
    BadBlockMgr* s = h.Build(kBrcm);
    EXPECT_NE(dbgcon::Contents().find("BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n"),
              std::string::npos);
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{0, 89}}));
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    EXPECT_EQ(mpftest::MarkCodes(s), mpftest::Codes(64, {{0, 1}}));
    std::vector<uint32_t> bad;
    for (uint32_t b = 0; b < 11; b++)
        bad.push_back(2 * b + 1);
    h.PowerUp({{3}, bad});
    EXPECT_EQ(h.Translate(3), (Dev{{4, 6, 3, 3}}));
    EXPECT_EQ(h.Host().evtlog.back(), "Not enough blocks in partition 0 on SKT 3 \n");
    dbgcon::Clear();
    h.Destroy();
    EXPECT_EQ(dbgcon::Contents(),
              "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\n"
              "BadBlockMgr: dtor\n");
}

TEST(MpfAdditions, MixedEccTurnsOnDieEccOnFromPartitionTwo)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 39, 30}, {40, 99, 50}, {100, 199, 90}});
    BadBlockMgr* s = h.Build(kMixedEcc);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    for (int b : {0, 39})
        EXPECT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
    for (int b : {40, 100, 4095})
        EXPECT_EQ(s->QueryExpOnChipECCState(b), 15) << b;
    h.PowerUp({{41}});
    EXPECT_EQ(h.Translate(41), (Dev{{42, 41, 41, 41}}));
    // Partition 2 unused: no block.
    mpftest::SetParts(h.Host(), {{0, 39, 30}});
    s->Initialize();
    EXPECT_EQ(s->QueryExpOnChipECCState(40), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(4095), 0);
}

TEST(MpfAdditions, HarmanV2LeavesOutThePagesPastTheValidCount)
{
    struct Case {
        uint32_t valid;
        uint32_t last_written;   // highest page of the last data block with data
    } cases[] = {{130, 2}, {192, 63}, {128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valid);
        SchemeHarness h(SchemeGeometry::Device());
        // Partition 5 (index 4) at blocks 40..49, Length 3: last data block 42.
        std::vector<Part> parts;
        for (uint32_t n = 0; n < 5; n++)
            parts.push_back({static_cast<int32_t>(10 * n), 10 * n + 9, 3});
        mpftest::SetParts(h.Host(), parts);
        h.Host().Set("QMP Partition 5 validpagecnt", c.valid);
        BadBlockMgr* s = h.Build(kHarmanV2);
        EXPECT_EQ(mpftest::MarkCodes(s), mpftest::Codes(64, {{0, 1}}));
        h.PowerUp({{40}});
        EXPECT_EQ(h.Translate(42), (Dev{{43, 42, 42, 42}}));
        ImagePageInfo win = h.Window(41, 2);
        for (uint32_t page : {0u, 2u, 3u, 63u}) {
            auto pd = h.Page(42, page, win);
            bool written = page <= c.last_written;
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(pd.data[k] != nullptr, written) << page << " " << k;
            // Reads see every page.
            uint8_t* read = nullptr;
            s->PageDataGetRead(42, page, read, win);
            EXPECT_NE(read, nullptr);
        }
        // Other blocks of the partition keep every page.
        EXPECT_NE(h.Page(41, 63, win).data[0], nullptr);
    }
}

TEST(MpfAdditions, HarmanV2AsksForCountsFromPartitionFiveOnly)
{
    SchemeHarness h(SchemeGeometry::Device());
    std::vector<Part> parts;
    for (uint32_t n = 0; n < 4; n++)
        parts.push_back({static_cast<int32_t>(10 * n), 10 * n + 9, 3});
    mpftest::SetParts(h.Host(), parts);
    h.Build(kHarmanV2);
    for (const std::string& name : h.Host().lookups)
        EXPECT_EQ(name.find("validpagecnt"), std::string::npos) << name;
    parts.push_back({40, 49, 3});
    parts.push_back({50, 59, 3});
    mpftest::SetParts(h.Host(), parts);
    h.Host().Set("QMP Partition 5 validpagecnt", 130);
    HostFault f = CatchHostFault([&] { h.Build(kHarmanV2); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Missing parameter: QMP Partition 6 validpagecnt");
}

TEST(MpfAdditions, XorWindowOnTheDevice)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{4064, 4095, 30}});
    dbgcon::Clear();
    BadBlockMgr* s = h.Build(kXor);
    EXPECT_NE(dbgcon::Contents().find("m_dev_blocks = 4096, m_dwStartOffset = 0x   0\n"), std::string::npos);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{4064, 4093}}));
    // Socket index 1: device block 5 is window block 4069; device blocks 0
    // and 4064 swap places.
    EXPECT_FALSE(h.PowerUp({{}, {5, 4064}}));
    EXPECT_EQ(h.Translate(4064), (Dev{{0, 0, 0, 0}}));
    EXPECT_EQ(h.Translate(4068), (Dev{{4, 4, 4, 4}}));
    EXPECT_EQ(h.Translate(4069), (Dev{{5, 6, 5, 5}}));
    EXPECT_EQ(h.Translate(4093), (Dev{{29, 30, 29, 29}}));
    EXPECT_EQ(h.Translate(0), (Dev{{kNone, kNone, kNone, kNone}}));
    EXPECT_TRUE(h.Host().fail_reports.empty());
}

TEST(MpfAdditions, XorWindowOnA128MiBPart)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.dev_blocks = 1024;
    g.img_blocks = 1024;
    SchemeHarness h(g);
    // Window blocks 990..1000: device blocks 1..10 XOR 992 on both sides.
    mpftest::SetParts(h.Host(), {{0, 9, 8}, {990, 1000, 9}});
    h.Build(kXor);
    // Device blocks 1, 3 are window blocks 993, 995; device 998 is window 6.
    EXPECT_FALSE(h.PowerUp({{1, 3, 998}}));
    EXPECT_EQ(h.Translate(5), (Dev{{997, 997, 997, 997}}));
    EXPECT_EQ(h.Translate(6)[0], 999u);   // window 6 (device 998) skipped
    EXPECT_EQ(h.Translate(990), (Dev{{990 ^ 992, 990 ^ 992, 990 ^ 992, 990 ^ 992}}));
    EXPECT_EQ(h.Translate(993)[0], 992u ^ 994);   // 993 and 995 skipped
    EXPECT_EQ(h.Translate(994)[0], 992u ^ 996);
    EXPECT_EQ(h.Translate(998)[0], 992u ^ 1000);
}

TEST(MpfAdditions, XorWindowRefusesBlocksItCannotPair)
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.pages_per_blk = 48;   // 96 KiB blocks
    SchemeHarness h(g);
    mpftest::SetParts(h.Host(), {{0, 9, 8}});
    HostFault f = CatchHostFault([&] { h.Build(kXor); });
    EXPECT_EQ(f.code, 553u);
    EXPECT_EQ(f.text, "Block size does not fit the boot window.");
}

}   // namespace
