// Power-up, ID check and power-down on four simulated sockets.
#include <gtest/gtest.h>

#include <algorithm>

#include "BadBlockMgr.h"
#include "JobRig.h"

namespace {

sim::ProgrammerConfig FourSockets(std::map<std::string, uint32_t> features = {})
{
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    if (!cfg.host.features.count("Bad block handling type"))
        cfg.host.features["Bad block handling type"] = 1;
    return cfg;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

TEST(PowerUp, SuppliesPinsResetAndIdReadsInOrder)
{
    JobRig rig(FourSockets());
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    const std::vector<std::string>& t = rig.Host().Trace();
    std::vector<std::string> supplies = Matching(t, "supply");
    ASSERT_GE(supplies.size(), 3u);
    EXPECT_EQ(supplies[0], "supply1 185 settle 0");
    EXPECT_EQ(supplies[1], "supply3 175 settle 0");
    EXPECT_EQ(supplies[2], "supply2 800 settle 1");
    // Pins are set up before the supplies, the host is told of the power
    // once they are in place.
    size_t pin12_low = std::find(t.begin(), t.end(), "pin 12 level 0 0 0") - t.begin();
    size_t sup1 = std::find(t.begin(), t.end(), "supply1 185 settle 0") - t.begin();
    size_t powered = std::find(t.begin(), t.end(), "device powered 1") - t.begin();
    size_t pin12_high = std::find(t.begin(), t.end(), "pin 12 level 1 0 0") - t.begin();
    EXPECT_LT(pin12_low, sup1);
    EXPECT_LT(sup1, pin12_high);
    EXPECT_LT(pin12_high, powered);
    EXPECT_LT(powered, t.size());
    EXPECT_TRUE(rig.LogHas("StdNand::IDCheckLoop: count = 256"));
    for (unsigned s = 1; s <= 4; s++) {
        const sim::NandCounters& c = rig.Chip(s).Counters();
        // 256 ID reads of the loop, one safety ID check per block at the
        // scan, none of them failed.
        EXPECT_EQ(c.id_reads, 256u + 4096u) << "socket " << s;
        EXPECT_GE(c.resets, 1u) << "socket " << s;
        EXPECT_EQ(c.violations, 0u) << "socket " << s;
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
    rig.alg->PowerDown();
    std::vector<std::string> down = Matching(rig.Host().Trace(), "supply");
    ASSERT_EQ(down.size(), 6u);
    EXPECT_EQ(down[3], "supply1 0 settle 0");
    EXPECT_EQ(down[4], "supply2 0 settle 0");
    EXPECT_EQ(down[5], "supply3 0 settle 1");
}

TEST(PowerUp, FactoryBadBlocksReachTheSchemeInAscendingOrder)
{
    sim::ProgrammerConfig cfg = FourSockets({{"BB: max allowed", 20}});
    cfg.sockets[0].factory_bad = {7, 100};    // host socket 1: index 3
    cfg.sockets[2].factory_bad = {100, 5};    // host socket 3: index 1
    cfg.sockets[3].factory_bad = {4095};      // host socket 4: index 0
    JobRig rig(cfg);
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    const uint8_t* info = rig.Nand()->PrimaryBadBlockInfo();
    EXPECT_EQ(info[5], 0x2);
    EXPECT_EQ(info[7], 0x8);
    EXPECT_EQ(info[100], 0xA);
    EXPECT_EQ(info[4095], 0x1);
    int bad = 0;
    for (uint32_t b = 0; b < 4096; b++)
        bad += info[b] != 0;
    EXPECT_EQ(bad, 4);
    uint32_t* table = nullptr;
    BadBlockMgr* scheme = rig.Nand()->Scheme();
    ASSERT_EQ(scheme->GetBadBlockTable(3, &table), 2u);
    EXPECT_EQ(table[0], 7u);
    EXPECT_EQ(table[1], 100u);
    ASSERT_EQ(scheme->GetBadBlockTable(1, &table), 2u);
    EXPECT_EQ(table[0], 5u);
    EXPECT_EQ(table[1], 100u);
    ASSERT_EQ(scheme->GetBadBlockTable(0, &table), 1u);
    EXPECT_EQ(table[0], 4095u);
    EXPECT_EQ(scheme->GetBadBlockTable(2, &table), 0u);
    rig.alg->PowerDown();
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

TEST(PowerUp, WrongIdOnOneSocketUnderBothPolicies)
{
    for (sim::FailPolicy policy : {sim::FailPolicy::Continue, sim::FailPolicy::Stop}) {
        sim::ProgrammerConfig cfg = FourSockets();
        cfg.host.on_fail = policy;
        cfg.sockets[1].faults.wrong_id.maker = 0xEC;   // host socket 2: index 2
        JobRig rig(cfg);
        rig.alg->Initialize();
        sim::HostError e = rig.Fatal([&] { rig.alg->PowerUp(); });
        const std::vector<sim::FailReport>& f = rig.Host().FailReports();
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[0].op, 0u);
        EXPECT_EQ(f[0].skt_mask, 0x4u);
        EXPECT_EQ(f[0].address, 0u);
        EXPECT_TRUE(rig.LogHas("StdNand::IDCheckLoop(): failed on socket(s): 2, "));
        if (policy == sim::FailPolicy::Continue) {
            // The socket is switched off; the others go on with the job.
            EXPECT_EQ(e.code, 0u) << e.what();
            EXPECT_EQ(rig.Host().HostSocketState(2), 4u);
            EXPECT_EQ(f.size(), 1u);
            EXPECT_EQ(rig.alg->PowerDown(), 0);
        }
    }
}

TEST(PowerUp, TooManyBadBlocksOnOneSocket)
{
    for (sim::FailPolicy policy : {sim::FailPolicy::Continue, sim::FailPolicy::Stop}) {
        sim::ProgrammerConfig cfg = FourSockets({{"BB: max allowed", 2}});
        cfg.host.on_fail = policy;
        cfg.sockets[2].factory_bad = {3, 9, 11};   // host socket 3: index 1
        JobRig rig(cfg);
        rig.alg->Initialize();
        sim::HostError e = rig.Fatal([&] { rig.alg->PowerUp(); });
        // The list holds one more than allowed; the text counts one beyond it.
        EXPECT_TRUE(rig.LogHas("To many bad blocks on Skt3, need:4 blocks"));
        const std::vector<sim::FailReport>& f = rig.Host().FailReports();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].op, 6u);
        EXPECT_EQ(f[0].skt_mask, 0x2u);
        if (policy == sim::FailPolicy::Stop) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, "unexpected number or position of bad blocks see eventlog");
        } else {
            EXPECT_EQ(e.code, 0u) << e.what();
            EXPECT_EQ(rig.Host().HostSocketState(3), 4u);
        }
    }
}

TEST(PowerDown, ReScanFindsABlockThatTurnedBad)
{
    sim::ProgrammerConfig cfg = FourSockets();
    sim::NandFaults::GoesBad g;
    g.block = 12;
    g.on_read = 2;   // the power-up scan reads it good, the power-down scan bad
    cfg.sockets[0].faults.goes_bad.push_back(g);   // host socket 1: index 3
    JobRig rig(cfg);
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_EQ(rig.Nand()->PrimaryBadBlockInfo()[12], 0);
    ASSERT_EQ(rig.alg->PowerDown(), 0);
    EXPECT_TRUE(rig.LogHas("Inconsistent Bad Block Info: Block 12 was 0x0, now it's 0x8\n"));
    const std::vector<sim::FailReport>& f = rig.Host().FailReports();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].op, 6u);
    EXPECT_EQ(f[0].skt_mask, 0x8u);
}

TEST(PowerUp, StuckBusySocketIsReportedAndTheOthersGoOn)
{
    sim::ProgrammerConfig cfg = FourSockets();
    cfg.sockets[3].faults.stuck_busy.enabled = true;   // host socket 4: index 0
    cfg.sockets[3].faults.stuck_busy.after = 0;
    JobRig rig(cfg);
    rig.alg->Initialize();
    sim::HostError e = rig.Fatal([&] { rig.alg->PowerUp(); });
    EXPECT_EQ(e.code, 0u) << e.what();
    const std::vector<sim::FailReport>& f = rig.Host().FailReports();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].skt_mask, 0x1u);
    EXPECT_EQ(rig.Host().HostSocketState(4), 4u);
    for (unsigned s = 1; s <= 3; s++)
        EXPECT_EQ(rig.Host().HostSocketState(s), 1u) << s;
}

TEST(IDCheck, ExtraIdThatDiffersOnOneSocket)
{
    sim::ProgrammerConfig cfg = FourSockets({{"extra ID: check extra IDs", 2},
                                             {"extra ID: 1th ID value", 0x10},
                                             {"extra ID: 2th ID value", 0x95}});
    for (int i = 0; i < 4; i++)
        cfg.sockets[i].extra_id = {0x10, 0x95};
    cfg.sockets[2].extra_id = {0x10, 0x94};   // host socket 3: index 1
    JobRig rig(cfg);
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_EQ(rig.Flash()->IDCheck(), 1);
    const std::vector<sim::FailReport>& f = rig.Host().FailReports();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].op, 0u);
    EXPECT_EQ(f[0].skt_mask, 0x2u);
    EXPECT_EQ(f[0].address, 0xED01u);
}

}  // namespace

namespace {

// A device block at or past the end of the device is refused before any
// address cycle, on the sockets that take part; the others do not matter.
TEST(Addressing, BlockPastTheDeviceIsRefusedOnActiveSocketsOnly)
{
    JobRig rig(FourSockets());
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    uint64_t cmds = rig.Chip(1).Counters().commands;
    const uint32_t past[4] = {5, 5, 5, 4096};   // index 3: host socket 1
    sim::HostError e = rig.Fatal([&] { rig.Nand()->BlkAddSet(0x00, false, 5, past, 0, 10, false); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(rig.Chip(1).Counters().commands, cmds);
    rig.Host().SocketStateSet(4, 1);   // host socket 1 takes no further part
    EXPECT_EQ(rig.Fatal([&] { rig.Nand()->BlkAddSet(0x00, false, 5, past, 0, 10, false); }).code, 0u);
    rig.Host().SocketStateSet(1, 1);
    rig.alg->PowerDown();
}

// A mark map without an end entry is read no further than one entry per
// spare value.
TEST(MarkMap, MapWithoutEndEntryIsNotWalkedPastItsEnd)
{
    JobRig rig(FourSockets());
    rig.alg->Initialize();
    std::vector<uint16_t> map(33, 0);   // 32 spare words and one more, no end code
    map[0] = 2;
    EXPECT_EQ(rig.Fatal([&] { rig.Nand()->SpecialBBmarkCompare(map.data()); }).code, 0u);
}

}  // namespace

namespace {

// The driver declares each strobe pin with its mode and the level it starts
// at: ALE and CLE low, CE, WE and RE high.
TEST(PowerUp, PinsAreConfiguredWithTheirStartLevels)
{
    JobRig rig(FourSockets());
    rig.alg->Initialize();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    std::vector<std::string> conf = Matching(rig.Host().Trace(), "pin ");
    conf.erase(std::remove_if(conf.begin(), conf.end(),
                              [](const std::string& l) { return l.find(" configure ") == std::string::npos; }),
               conf.end());
    const std::vector<std::string> once = {"pin 188 configure 1 0", "pin 189 configure 1 0", "pin 8 configure 1 1",
                                           "pin 10 configure 4 1", "pin 187 configure 4 1"};
    // Once at set-up, once more at the power-up.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(conf, twice);
    rig.alg->PowerDown();
}

}  // namespace
