// The face every scheme is written on, seen through a scheme file of its own
// (this one): SchemeClass's constructor, Construct and destructor trace, the
// BB_SCHEME registration with its path, and BadBlockMgr's services for
// schemes, driven the way the algorithm drives a scheme.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BBSchemeRegistry.h"
#include "SchemeClass.h"
#include "SchemeHarness.h"
#include "dbgcon.h"
#include "skip/BBMgr_Skip.h"

using testsupport::CatchHostFault;
using testsupport::FailReport;
using testsupport::HostFault;
using testsupport::SchemeGeometry;
using testsupport::SchemeHarness;

// A scheme that makes the services callable from the test.
class ServiceProbe : public SchemeClass<ServiceProbe, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "ServiceProbe: dtor\n";

    using BadBlockMgr::ActiveSockets;
    using BadBlockMgr::BadBlocks;
    using BadBlockMgr::BadCountIn;
    using BadBlockMgr::IsActive;
    using BadBlockMgr::IsListed;
    using BadBlockMgr::IsRefused;
    using BadBlockMgr::ListBadBlock;
    using BadBlockMgr::RefuseSocket;
    using BadBlockMgr::RefuseSocketFor;
    using BadBlockMgr::SELECT_ERASE;
    using BadBlockMgr::SELECT_PROGRAM;
    using BadBlockMgr::SelectBlocks;
    using BadBlockMgr::SettingGet;
    using BadBlockMgr::SettingRequire;
    using BadBlockMgr::SkipTranslate;

    std::vector<uint32_t> Listed(uint32_t s) const
    {
        std::vector<uint32_t> out;
        for (uint32_t b : BadBlocks(s))
            out.push_back(b);
        return out;
    }
};

BB_SCHEME(services_test, ServiceProbe, 0xFFF1, "Service probe");

namespace {

const uint32_t kProbe = 0xFFF1;

// A harness whose registry holds the probe after the built-in schemes.
struct ProbeHarness : SchemeHarness {
    explicit ProbeHarness(const SchemeGeometry& g = SchemeGeometry()) : SchemeHarness(g)
    {
        BBSchemeRegister_services_test();
    }
    ServiceProbe* Probe() { return static_cast<ServiceProbe*>(Build(kProbe)); }
};

TEST(SchemeFace, RegistersItsNamesAndItsPath)
{
    ProbeHarness h;
    int last = BBSchemeCount() - 1;
    BBSchemeInfo info;
    ASSERT_TRUE(BBSchemeInfoGet(last, &info));
    EXPECT_EQ(info.id, kProbe);
    EXPECT_STREQ(info.name, "Service probe");
    EXPECT_STREQ(info.file, "..\\services_test.cpp");
    EXPECT_STREQ(info.path, "tests/bbm/services_test.cpp");
}

TEST(SchemeFace, BuildsInThePoolAndTracesItsDestructorsInOrder)
{
    ProbeHarness h;
    uint32_t blocks = h.PoolBlocks();
    ServiceProbe* p = h.Probe();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(h.PoolBlocks(), blocks + 1);
    // The fourteen values reach the object; the mark offset is 0.
    EXPECT_EQ(p->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(p->NumBlocksProgGet(), 32u);
    dbgcon::Clear();
    h.Destroy();
    EXPECT_EQ(dbgcon::Contents(), "ServiceProbe: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(h.PoolBlocks(), blocks);
}

TEST(SchemeServices, BadBlocksAreAscendingOnceAndBounded)
{
    SchemeGeometry g;
    g.blk_bad_max = 3;
    ProbeHarness h(g);
    ServiceProbe* p = h.Probe();
    p->NewDevicesNotify();
    // Out of order and twice: each block once, in its place.
    p->ReportBadBlock(0x1, 9);
    p->ReportBadBlock(0x1, 4);
    p->ReportBadBlock(0x1, 9);
    p->ListBadBlock(0, 6);
    EXPECT_EQ(p->Listed(0), (std::vector<uint32_t>{4, 6, 9}));
    // One past the most shows an over-full socket; nothing more is kept.
    p->ReportBadBlock(0x1, 12);
    p->ReportBadBlock(0x1, 13);
    p->ListBadBlock(0, 1);
    EXPECT_EQ(p->Listed(0), (std::vector<uint32_t>{4, 6, 9, 12}));
    EXPECT_EQ(p->BadBlocks(0).Count(), 4u);
    EXPECT_TRUE(p->IsListed(0, 12));
    EXPECT_FALSE(p->IsListed(0, 13));
    EXPECT_FALSE(p->IsListed(1, 4));
    EXPECT_EQ(p->BadCountIn(0, 5, 12), 2u);
    EXPECT_EQ(p->BadCountIn(0, 0, 0xFFFFFFFFFull), 4u);
    // No such socket: nothing listed.
    EXPECT_EQ(p->BadBlocks(4).Count(), 0u);
    EXPECT_FALSE(p->IsListed(7, 4));
    // A new set of devices starts empty.
    p->NewDevicesNotify();
    EXPECT_TRUE(p->Listed(0).empty());
}

TEST(SchemeServices, ARefusedSocketStaysRefusedUntilTheNextDevices)
{
    ProbeHarness h;
    ServiceProbe* p = h.Probe();
    h.SetActiveSockets(0x0B);
    EXPECT_EQ(p->ActiveSockets(), 0x0B);
    EXPECT_TRUE(p->IsActive(3));
    EXPECT_FALSE(p->IsActive(2));
    EXPECT_FALSE(p->IsActive(9));
    p->NewDevicesNotify();
    h.Host().fail_answers = {true, false};
    EXPECT_FALSE(p->RefuseSocket(1, "first"));
    EXPECT_TRUE(p->RefuseSocket(3, nullptr, 7, 0x5003, AlgorithmTypes::DEV_OP_PROGRAM));
    EXPECT_FALSE(p->RefuseSocket(4, "no such socket"));
    EXPECT_EQ(h.Host().fail_reports,
              (std::vector<FailReport>{{6, 0x2, 0, 1, true}, {AlgorithmTypes::DEV_OP_PROGRAM, 0x8, 0x5003, 7, false}}));
    EXPECT_EQ(h.Host().evtlog.back(), "first");
    EXPECT_TRUE(p->IsRefused(1));
    EXPECT_TRUE(p->IsRefused(3));
    EXPECT_FALSE(p->IsRefused(0));
    // In the skip that checks only the sockets taking part, a refused socket
    // whose image runs past the device does not end the job; an active one
    // does.
    for (uint32_t b : {0u, 1u, 2u, 3u, 4u})
        p->ListBadBlock(1, b);
    uint32_t dev[4];
    EXPECT_EQ(CatchHostFault([&] { p->SkipTranslate(60, dev, 0, false); }).code, 0u);
    EXPECT_EQ(dev[1], 65u);
    p->ListBadBlock(0, 2);
    p->ListBadBlock(0, 5);
    p->ListBadBlock(0, 7);
    p->ListBadBlock(0, 9);
    p->ListBadBlock(0, 11);
    EXPECT_EQ(CatchHostFault([&] { p->SkipTranslate(60, dev, 0, false); }).code, 40u);
    p->NewDevicesNotify();
    EXPECT_FALSE(p->IsRefused(1));
    EXPECT_FALSE(p->IsRefused(3));
    // The standard line names the host's socket number: index 2 is Skt2,
    // index 0 is Skt4.
    EXPECT_FALSE(p->RefuseSocketFor(2, "No room for the table"));
    EXPECT_EQ(h.Host().evtlog.back(), "No room for the table on Skt2");
    EXPECT_FALSE(p->RefuseSocketFor(0, "No room for the table"));
    EXPECT_EQ(h.Host().evtlog.back(), "No room for the table on Skt4");
    EXPECT_EQ(h.Host().fail_reports.size(), 4u);
    EXPECT_TRUE(p->IsRefused(2));
}

TEST(SchemeServices, SettingsWithDefaultRangeAndTheirTexts)
{
    ProbeHarness h;
    ServiceProbe* p = h.Probe();
    h.Host().Set("Probe: count", 7);
    EXPECT_EQ(p->SettingGet("Probe: count", 3), 7u);
    EXPECT_EQ(p->SettingGet("Probe: missing", 3), 3u);
    EXPECT_EQ(p->SettingGet("Probe: count", 3, 7, 7), 7u);

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {"below the range", [&] { p->SettingGet("Probe: count", 3, 8, 20); }, "Invalid setting for \"Probe: count\""},
        {"above the range", [&] { p->SettingGet("Probe: count", 3, 0, 6); }, "Invalid setting for \"Probe: count\""},
        {"the scheme's own text", [&] { p->SettingGet("Probe: count", 3, 0, 6, "count too big"); }, "count too big"},
        {"a required one missing", [&] { p->SettingRequire("Probe: missing"); }, "Missing parameter: Probe: missing"},
        {"its own missing text", [&] { p->SettingRequire("Probe: missing", 0, 9, nullptr, "Missed it"); }, "Missed it"},
        {"a required one out of range", [&] { p->SettingRequire("Probe: count", 0, 6); },
         "Invalid setting for \"Probe: count\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFault f = CatchHostFault(c.call);
        EXPECT_EQ(f.code, 553u);
        EXPECT_EQ(f.text, c.text);
        // The error names the scheme's file, where the setting was read.
        EXPECT_EQ(f.file, "services_test.cpp");
    }
    EXPECT_EQ(p->SettingRequire("Probe: count", 0, 7), 7u);
}

TEST(SchemeServices, SelectsBlocksAndCommits)
{
    ProbeHarness h;
    ServiceProbe* p = h.Probe();
    int commits = h.Host().commits;
    p->SelectBlocks(ServiceProbe::SELECT_PROGRAM, 4, 7, false, false);
    EXPECT_EQ(h.Host().commits, commits);
    EXPECT_TRUE(h.Host().Selected(1, 4));   // not committed yet
    p->SelectBlocks(ServiceProbe::SELECT_ERASE | ServiceProbe::SELECT_PROGRAM, 9, 10, false);
    EXPECT_EQ(h.Host().commits, commits + 1);
    for (uint32_t b : {4u, 5u, 6u, 9u})
        EXPECT_FALSE(h.Host().Selected(1, b)) << b;
    EXPECT_TRUE(h.Host().Selected(1, 7));
    EXPECT_TRUE(h.Host().Selected(0, 4));
    EXPECT_FALSE(h.Host().Selected(0, 9));
    p->SelectBlocks(ServiceProbe::SELECT_PROGRAM, 5, 6, true);
    EXPECT_TRUE(h.Host().Selected(1, 5));
    // An empty or reversed range selects nothing, and still commits.
    p->SelectBlocks(ServiceProbe::SELECT_PROGRAM, 8, 3, false);
    EXPECT_TRUE(h.Host().Selected(1, 3));
    EXPECT_EQ(h.Host().commits, commits + 3);
}

}   // namespace
