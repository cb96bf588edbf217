// "Generic Multiple Partition" (116), "X-Loader Skip" (114), "NFC MPF" (129)
// and "Marvell File System" (105) through the scheme harness: their own
// block selections, texts and mark maps on the shared partition skip.
#include <gtest/gtest.h>

#include <string>

#include "MpfTestSupport.h"

using namespace mpftest;

namespace {

const uint32_t kGeneric = 116;
const uint32_t kXLoader = 114;
const uint32_t kNfc = 129;
const uint32_t kMarvell = 105;

TEST(GenericMpf, SelectsExactlyTheDataRangesWhateverTheHostHadSelected)
{
    for (uint32_t id : {kGeneric, kXLoader, kNfc}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), {{0, 99, 90}, {100, 199, 95}});
        // The host had left out a block inside a data range.
        h.Host().BlockSelectSet(1, 50, false);
        h.Host().BlockSelectCommit();
        int commits = h.Host().commits;
        BadBlockMgr* s = h.Build(id);
        EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{0, 89}, {100, 194}}));
        EXPECT_EQ(h.Host().commits, commits + 1);
        EXPECT_EQ(s->NumBlocksProgGet(), 4096u);

        // Bad blocks 3 and 100 on socket index 1: each partition skips its own.
        EXPECT_FALSE(h.PowerUp({{}, {3, 100}}));
        EXPECT_EQ(h.Translate(2), (Dev{{2, 2, 2, 2}}));
        EXPECT_EQ(h.Translate(3), (Dev{{3, 4, 3, 3}}));
        EXPECT_EQ(h.Translate(100), (Dev{{100, 101, 100, 100}}));
        EXPECT_EQ(h.Translate(300), (Dev{{kNone, kNone, kNone, kNone}}));
    }
}

TEST(GenericMpf, ShortPartitionNamesTheDut)
{
    for (uint32_t id : {kGeneric, kXLoader, kNfc, kMarvell}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), {{0, 9, 8}, {10, 19, 5}});
        h.Build(id);
        // Socket index 3 (host socket 1): three bad blocks in partition 0.
        EXPECT_FALSE(h.PowerUp({{}, {}, {}, {1, 2, 3}}));
        ASSERT_EQ(h.Host().fail_reports.size(), 1u);
        EXPECT_EQ(h.Host().fail_reports[0], (testsupport::FailReport{6, 8, 0, 1, true}));
        EXPECT_EQ(h.Host().evtlog.back(), "Not enough blocks in partition 0 on DUT1 \n");
    }
}

TEST(GenericMpf, StartAndLengthAreCheckedAgainstTheDevice)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        const char* text;   // nullptr: accepted
    } cases[] = {
        {"data to the device's end", {{4000, 4095, 96}}, nullptr},
        {"one block more", {{4000, 4095, 97}}, "Partition Length is invalid value."},
        {"empty partition at the end", {{0, 99, 90}, {4096, 4095, 0}}, nullptr},
        {"Start past the device", {{4097, 4095, 0}}, "Partition Start Address is invalid value."},
        {"Start below -1", {{-5, 99, 0}}, "Partition Start Address is invalid value."},
        {"End past the device", {{0, 4097, 10}}, "Partition End Address exceeds device size."},
        {"overlapping data", {{0, 99, 90}, {50, 199, 10}}, "Partition 1 overlaps or precedes partition 0."},
    };
    for (uint32_t id : {kGeneric, kNfc}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + " " + c.name);
            SchemeHarness h(SchemeGeometry::Device());
            mpftest::SetParts(h.Host(), c.parts);
            HostFault f = CatchHostFault([&] { h.Build(id); });
            if (c.text == nullptr) {
                EXPECT_EQ(f.code, 0u) << f.text;
            } else {
                EXPECT_EQ(f.code, 553u);
                EXPECT_EQ(f.text, c.text);
            }
        }
    }
}

TEST(GenericMpf, FixedMarkMapsAndWhenTheyAreOffered)
{
    struct Case {
        uint32_t id;
        SchemeGeometry g;
        int offered;
        std::vector<uint16_t> want;
    } cases[] = {
        {kGeneric, SchemeGeometry::Page(512, 16, 8), 1, {3, 0, 0, 0, 0, 3, 15}},
        {kXLoader, SchemeGeometry::Page(256, 8, 16), 1, {1, 0, 0, 0, 0, 1, 15}},
        {kGeneric, SchemeGeometry::Page(1024, 32, 16), 0, {}},
        {kXLoader, SchemeGeometry::Page(2048, 64, 8), 0, {}},
        {kNfc, SchemeGeometry::Page(2048, 64, 8), 1, mpftest::Codes(55, {{0, 3}, {53, 3}})},
        {kNfc, SchemeGeometry::Page(1024, 32, 16), 1, {1, 0, 0, 0, 0, 1, 15}},
        {kMarvell, SchemeGeometry::Page(1024, 32, 16), 1, {1, 0, 0, 0, 0, 1, 15}},
        {kMarvell, SchemeGeometry::Page(2048, 64, 8), 1, {3, 0, 0, 0, 0, 3, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeHarness h(c.g);
        mpftest::SetParts(h.Host(), {{0, 63, 50}});
        BadBlockMgr* s = h.Build(c.id);
        EXPECT_EQ(s->HasSpecialBBmark(), c.offered);
        if (c.offered) {
            EXPECT_EQ(mpftest::MarkCodes(s), c.want);
        }
    }
}

TEST(GenericMpf, NfcFillsBadBlocksWithZerosAndTheOthersDoNot)
{
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{0, 99, 90}});
    EXPECT_EQ(h.Build(kNfc)->FillBadBlocksWithZeros(), 1);
    EXPECT_EQ(h.Scheme()->EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_EQ(h.Build(kGeneric)->FillBadBlocksWithZeros(), 0);
    h.Destroy();
    EXPECT_EQ(h.Host().MemBlocksInUse(), 0u);
}

TEST(GenericMpf, MarvellKeepsTheTailAfterPartitionSixteen)
{
    for (uint32_t last_length : {256u, 200u}) {
        SCOPED_TRACE(last_length);
        SchemeHarness h(SchemeGeometry::Device());
        mpftest::SetParts(h.Host(), mpftest::SixteenParts(last_length));
        h.Build(kMarvell);
        EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), mpftest::SixteenPartsSelection({3840, 4095}));
    }
    // With fewer partitions the tail after the last used one goes.
    SchemeHarness h(SchemeGeometry::Device());
    mpftest::SetParts(h.Host(), {{10, 99, 80}});
    h.Build(kMarvell);
    EXPECT_EQ(mpftest::SelectedRanges(h.Host(), 4096), (Ranges{{10, 89}}));
    EXPECT_FALSE(h.PowerUp({{12}}));
    EXPECT_EQ(h.Translate(12), (Dev{{13, 12, 12, 12}}));
}

}   // namespace
