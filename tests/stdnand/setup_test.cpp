// Job set-up: what Initialize reads of the job and what it refuses.
#include <gtest/gtest.h>

#include "JobRig.h"
#include "DeviceDef.h"
#include "LM_Phapi.h"

namespace {

bool Has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

TEST(Initialize, DefaultJobBuildsTheDriverAndTheScheme)
{
    JobRig rig(RigConfig({{"Bad block handling type", 1}, {"BB: max allowed", 20}}));
    rig.alg->Initialize();
    std::string con = dbgcon::Contents();
    EXPECT_TRUE(Has(con, "*******StdNand was built at ")) << con;
    EXPECT_TRUE(Has(con, "m_BlkBadMax = #20, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0x0\n"));
    EXPECT_TRUE(Has(con, "m_uSdelayBusyPoll = #0(uS)\n"));
    EXPECT_TRUE(Has(con, "StdNand::Initialize DieNumber = #1\n"));
    EXPECT_TRUE(rig.LogHas("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_TRUE(rig.LogHas("While an addressed error report, The address is formatted as:\n"));
    EXPECT_TRUE(rig.LogHas("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"));
    EXPECT_TRUE(rig.LogHas("WARNNING: Zip-Burst can't fully support checking BB mark within data file\n"));
    EXPECT_NE(rig.Nand()->Scheme(), nullptr);
    EXPECT_NE(rig.Nand()->Driver(), nullptr);
    EXPECT_TRUE(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_ZIP_BURST, nullptr));

    // A second Initialize reuses what the first built.
    BadBlockMgr* scheme = rig.Nand()->Scheme();
    uint32_t pool = pPSCurPtrNum;
    rig.alg->Initialize();
    EXPECT_EQ(rig.Nand()->Scheme(), scheme);
    EXPECT_EQ(pPSCurPtrNum, pool);
}

TEST(Initialize, MaximumOfBadBlocksAtTheDeviceSizeIsIgnored)
{
    JobRig rig(RigConfig({{"Bad block handling type", 1}, {"BB: max allowed", 4096}}));
    rig.alg->Initialize();
    EXPECT_TRUE(Has(dbgcon::Contents(), "m_BlkBadMax = #80,"));
}

struct FeatureError {
    const char* name;
    std::map<std::string, uint32_t> features;
    int job_type;
    uint32_t code;
    const char* text;
};

TEST(Initialize, FeatureErrorsEndTheSetUp)
{
    const FeatureError cases[] = {
        {"16 error bits are allowed, 17 are not", {{"Error bits allowed in one page", 17}}, 1, 553,
         "Error bits allowed in one page exceeds maximum of 16"},
        {"verify level", {{"Verify Level", 30}}, 1, 553, "Unexpected setting for Verify Level"},
        {"verify after programming", {{"Verify After Programming", 2}}, 1, 553,
         "Unexpected setting for Verify After Programming"},
        {"zero fill outside a program job", {{"Fill00 to Initial BB", 1}}, 2, 553,
         "\"Fill00 to Initial BB\" can only be used in Program Job"},
        {"more extra IDs than the table holds", {{"extra ID: check extra IDs", 11}}, 1, 553,
         "Invalid setting for \"extra ID: check extra IDs\""},
        {"no scheme with that ID", {{"Bad block handling type", 0x1234}}, 1, 553,
         "Unsupported Bad block handling type ID=0x1234"},
    };
    for (const FeatureError& c : cases) {
        sim::ProgrammerConfig cfg = RigConfig(c.features);
        cfg.host.job_type = c.job_type;
        if (!c.features.count("Bad block handling type"))
            cfg.host.features["Bad block handling type"] = 1;
        JobRig rig(cfg);
        sim::HostError e = rig.Fatal([&] { rig.alg->Initialize(); });
        EXPECT_EQ(e.code, c.code) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
    }
    // The boundary itself is accepted.
    JobRig ok(RigConfig({{"Bad block handling type", 1}, {"Error bits allowed in one page", 16}}));
    EXPECT_EQ(ok.Fatal([&] { ok.alg->Initialize(); }).code, 0u);
    EXPECT_TRUE(ok.LogHas("Error bits allowed in one page=16"));
}

TEST(Initialize, ExtraIdsAreListed)
{
    JobRig rig(RigConfig({{"Bad block handling type", 1},
                          {"extra ID: check extra IDs", 2},
                          {"extra ID: 1th ID value", 0x51}}));
    rig.alg->Initialize();
    EXPECT_TRUE(rig.LogHas("check #2 extra IDs: _0x51_0xFFFF"));
}

TEST(Initialize, DisablingZipBurstIsLoggedAndAnswered)
{
    JobRig rig(RigConfig({{"Bad block handling type", 1}, {"Disable Zip-Burst", 1}}));
    rig.alg->Initialize();
    EXPECT_TRUE(rig.LogHas("Disable ZB as special feature disabled it\n"));
    EXPECT_FALSE(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_ZIP_BURST, nullptr));
}

}  // namespace

namespace {

// A constructor check that fails before any host is known: the object is
// destroyed and its pool block given back; nothing is handed out.
TEST(CreateObj, AdapterCheckBeforeTheHandshakeBuildsNothing)
{
    LM_Phapi::ResetGlobals();
    dbgcon::Clear();
    DEVPARMS parms = *DeviceDevParms();
    parms.adapter_code = 117;   // needs the spare-enable pin 169
    StdNand* alg = StdNand::CreateObj(&parms, DeviceDevPins(), DeviceDevSectors(), DeviceNandParams(), 0, 0, 0, 0,
                                      0, false);
    EXPECT_EQ(alg, nullptr);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    EXPECT_NE(dbgcon::Contents().find(": m_pinSE must be A9 on adapter K117\n"), std::string::npos);
    EXPECT_NE(dbgcon::Contents().find("StdNand dtor\n"), std::string::npos);
    LM_Phapi::ResetGlobals();
}

}  // namespace
