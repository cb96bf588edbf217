// The EFS area schemes (IDs 9, 56, 43): the code area, the gap and the EFS
// image on each socket, the padding tests and the settings.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "SkipTestSupport.h"

using namespace skiptest;

namespace {

const uint32_t kEfs = 9;
const uint32_t kEfs6280 = 56;
const uint32_t kSkipEfs = 43;
const uint32_t NOWHERE = 0xFFFFFFFFu;

SchemeGeometry EfsGeometry()
{
    SchemeGeometry g = SchemeGeometry::Device();
    g.blk_bad_max = 130;
    return g;
}

TEST(EfsArea, DefaultsWithoutBadBlocks)
{
    struct Case {
        uint32_t id;
        uint32_t gap_dev;   // where image block 900 goes
    } cases[] = {{kEfs, NOWHERE}, {kEfs6280, NOWHERE}, {kSkipEfs, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeHarness h(EfsGeometry());
        h.Build(c.id);
        // The gap leaves programming, and the selection is committed.
        EXPECT_TRUE(h.Host().Selected(1, 899));
        EXPECT_FALSE(h.Host().Selected(1, 900));
        EXPECT_FALSE(h.Host().Selected(1, 1022));
        EXPECT_TRUE(h.Host().Selected(1, 1023));
        EXPECT_FALSE(h.PowerUp({}));
        EXPECT_EQ(h.Translate(0), (Dev{{0, 0, 0, 0}}));
        EXPECT_EQ(h.Translate(899)[0], 899u);
        EXPECT_EQ(h.Translate(900)[0], c.gap_dev);
        EXPECT_EQ(h.Translate(1023)[0], 1023u);
        EXPECT_EQ(h.Translate(3965)[0], 3965u);
        EXPECT_TRUE(h.Host().Selected(0, 1022));
    }
}

TEST(EfsArea, PlacementWithBadBlocks)
{
    struct Case {
        const char* what;
        uint32_t id;
        std::vector<uint32_t> bad;
        std::vector<std::pair<uint32_t, uint32_t>> img_dev;
        bool erase_1022;   // erase selection of block number 1022 kept
    } cases[] = {
        {"MSM EFS Skip, bad block 5", kSkipEfs, {5},
         {{4, 4}, {5, 6}, {899, 900}, {900, 901}, {1021, 1022}, {1022, NOWHERE}, {1023, 1023}}, false},
        {"MSM6100 EFS, bad block 5", kEfs, {5}, {{5, 6}, {899, 900}, {900, NOWHERE}, {1022, NOWHERE}, {1023, 1023}},
         true},
        {"MSM6280 EFS, FS start bad", kEfs6280, {1023}, {{1023, 1024}, {1024, 1025}}, true},
        {"MSM EFS Skip, FS start bad", kSkipEfs, {1023}, {{1022, 1022}, {1023, 1024}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(EfsGeometry());
        h.Build(c.id);
        EXPECT_FALSE(h.PowerUp({c.bad}));
        EXPECT_TRUE(h.Host().fail_reports.empty());
        for (const auto& p : c.img_dev)
            EXPECT_EQ(h.Translate(p.first)[0], p.second) << "image block " << p.first;
        EXPECT_EQ(h.Host().Selected(0, 1022), c.erase_1022);
    }
}

TEST(EfsArea, NoGapWhenTheImageStartIsTheCodeSize)
{
    SchemeHarness h(EfsGeometry());
    h.Host().Set("EFS: Image Start block", 900);
    h.Build(kEfs);
    EXPECT_FALSE(h.PowerUp({{1023}}));
    // 1023 is the FS start: bad, the socket is refused; the others place.
    EXPECT_EQ(h.Translate(900)[1], 1023u);
}

TEST(EfsArea, PaddingTests)
{
    struct Case {
        const char* what;
        uint32_t id;
        std::vector<uint32_t> bad;   // socket index 0, host socket 4
        const char* text;
    } cases[] = {
        {"MSM6100: FS start bad", kEfs, {1023}, "Device FS Start block is bad on DUT 4."},
        {"MSM6100: 124 up to the FS start", kEfs, BlockRun(100, 124),
         "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT4 \n"},
        {"MSM6100: 123 up to the FS start", kEfs, BlockRun(100, 123), nullptr},
        {"MSM6280: 124 above block 2000", kEfs6280, BlockRun(2001, 124),
         "Reserved block array too small, need:124 blocks on DUT4 \n"},
        {"MSM EFS Skip: 124 up to the FS start, 1023 among them", kSkipEfs, BlockRun(900, 124),
         "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(EfsGeometry());
        h.Build(c.id);
        h.Host().evtlog.clear();
        EXPECT_FALSE(h.PowerUp({c.bad}));
        if (!c.text) {
            EXPECT_TRUE(h.Host().fail_reports.empty());
            continue;
        }
        EXPECT_TRUE(skiptest::Logged(h.Host(), c.text));
        ASSERT_TRUE(OneRefusal(h.Host(), 0x1u));
    }
}

TEST(EfsArea, SettingsTheDeviceCannotHoldAreRefused)
{
    struct Case {
        const char* what;
        std::map<std::string, uint32_t> settings;
        const char* text;
    } cases[] = {
        {"image FS start above the device FS start", {{"EFS: Image Start block", 1100}},
         "Device FS start is less than the Image FS start."},
        {"code area past the FS start", {{"EFS: Boot/Code Partition Size", 1024}},
         "Invalid setting for \"EFS: Boot/Code Partition Size\""},
        {"FS start past the device", {{"EFS: Device Start block", 4096}, {"EFS: Image Start block", 1023}},
         "Invalid setting for \"EFS: Device Start block\""},
        {"EFS image past the device", {{"EFS: Device Start block", 1200}},
         "The EFS image does not fit the device from \"EFS: Device Start block\""},
    };
    for (uint32_t id : {kEfs, kEfs6280, kSkipEfs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + c.what);
            SchemeHarness h(EfsGeometry());
            for (const auto& kv : c.settings)
                h.Host().Set(kv.first, kv.second);
            HostFault f = CatchHostFault([&] { h.Build(id); });
            EXPECT_EQ(f.code, 553u);
            EXPECT_EQ(f.text, c.text);
        }
    }
}

// The device FS start above the image FS start shifts the EFS image up:
// bad blocks above it can push its last blocks past the device.
TEST(EfsArea, SocketWhoseEfsImageRunsPastTheDeviceIsRefusedOnItsOwn)
{
    SchemeHarness h(EfsGeometry());
    h.Host().Set("EFS: Device Start block", 1100);
    h.Build(kEfs);
    EXPECT_FALSE(h.PowerUp({{}, {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012, 2013,
                                  2014, 2015, 2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027,
                                  2028, 2029, 2030, 2031, 2032, 2033, 2034, 2035, 2036, 2037, 2038, 2039, 2040, 2041,
                                  2042, 2043, 2044, 2045, 2046, 2047, 2048, 2049, 2050, 2051, 2052, 2053, 2054, 2055,
                                  2056, 2057, 2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 2067, 2068, 2069,
                                  2070, 2071, 2072, 2073, 2074, 2075, 2076, 2077, 2078, 2079, 2080, 2081, 2082}}));
    ASSERT_TRUE(OneRefusal(h.Host(), 0x2u));
    EXPECT_EQ(h.Host().evtlog.back(), "Not enough good blocks for the image on Skt3");
    Dev d = h.Translate(3965);
    EXPECT_EQ(d[0], 4042u);
    EXPECT_EQ(d[1], NOWHERE);
}

}  // namespace
