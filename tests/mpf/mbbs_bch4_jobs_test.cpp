// "Multi bad block scheme multi partition style" with its BCH-coded table, in
// real jobs on four simulated 16-bit sockets of 4096 blocks (2048 + 64 byte
// pages): the table pages byte for byte, the boot-loader groups and the
// skip, and what the next job's power-up makes of the tables.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BitwiseCodes.h"
#include "ImagePattern.h"
#include "SchemeJobs.h"
#include "SocketNumber.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using namespace jobs;

const uint32_t kDev = 4096;

// Partition 0: blocks 0 .. 5, 3 data blocks, in place by groups of 3;
// partition 1: blocks 6 .. 105, 2 data blocks, skipped.
sim::ProgrammerConfig Config(std::map<std::string, uint32_t> extra = {})
{
    std::map<std::string, uint32_t> f = {{"Bad block handling type", 249},    {"bad block detection", 2},
                                         {"ALG_MBBS: Partition 0 Start", 0},  {"ALG_MBBS: Partition 0 Length", 3},
                                         {"ALG_MBBS: Partition 0 Size", 6},   {"ALG_MBBS: Partition 1 Start", 6},
                                         {"ALG_MBBS: Partition 1 Length", 2}, {"ALG_MBBS: Partition 1 Size", 100}};
    // Host 1: block 1 (boot loader, in place); host 2: block 6 (skip);
    // host 4: block 4095 (the first table block).
    return AcceleratedConfig(f, extra, {{1}, {6}, {}, {4095}});
}

void LoadImage(JobRig& rig)
{
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(sim::StampedImage(8), &err)) << err;
}

const sim::JobRecord& Job(JobRig& rig, bool erase) { return ProgramVerifyJob(rig, erase, {{0, 8}, {kDev - 8, 8}}); }

// The chip page of a table: the logical page (2048 table bytes, then the
// signature at 2104 and the version at 2108) laid out as sectors of 512 bytes
// and their 8 parity bytes (7 of BCH, then 00) at 520 i, the last 32 bytes in
// place, and every 16-bit word swapped. Table bytes given as (byte, value).
Bytes TablePage(const std::vector<std::pair<uint32_t, uint8_t>>& table, const char* sig, uint8_t version)
{
    static const ref::Bits gen = ref::BchGenerator(13, 4, 0x2E91);
    Bytes logical(2048, 0xFF);
    for (const auto& t : table)
        logical[t.first] = t.second;
    Bytes dev(kPageBytes, 0xFF);
    for (uint32_t i = 0; i < 4; i++) {
        std::copy(logical.begin() + 512 * i, logical.begin() + 512 * i + 512, dev.begin() + 520 * i);
        Bytes parity = ref::BchParity(gen, logical.data() + 512 * i, 512);
        parity.push_back(0x00);
        std::copy(parity.begin(), parity.end(), dev.begin() + 520 * i + 512);
    }
    std::copy(sig, sig + 4, dev.begin() + 2104);
    dev[2108] = version;
    for (uint32_t k = 0; k < kPageBytes; k += 2)
        std::swap(dev[k], dev[k + 1]);
    return dev;
}

TEST(MbbsBch4Jobs, TablePagesAndPlacementThenReadBackByTheNextJob)
{
    for (bool order : {true, false}) {
        SCOPED_TRACE(order ? "word order set" : "word order clear");
        sim::ProgrammerConfig cfg = Config();
        cfg.host.word_order_flag = order;
        JobRig rig(cfg);
        LoadImage(rig);
        const sim::JobRecord& r1 = Job(rig, false);
        ASSERT_FALSE(r1.fatal) << r1.fatal_text;
        ASSERT_EQ(r1.first_failure, 0);

        // Host 3, clean: an erased table. The erased sector's parity is
        // E6 AB A8 AE 6F 98 90 00, swapped by words.
        Bytes clean = HostPage(rig, 3, 4095);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(Bytes(clean.begin() + 520 * i + 512, clean.begin() + 520 * i + 520),
                      (Bytes{0xAB, 0xE6, 0xAE, 0xA8, 0x98, 0x6F, 0x00, 0x90}))
                << i;
        EXPECT_EQ(Bytes(clean.begin() + 2104, clean.begin() + 2112),
                  (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x00, 0xFF, 0xFF}));
        EXPECT_EQ(clean, TablePage({}, "Bbt0", 0x00));
        EXPECT_EQ(HostPage(rig, 3, 4094), TablePage({}, "1tbB", 0x00));
        EXPECT_EQ(rig.Chip(3).PageProgramCount(4095, 1), 0u) << "only page 0 of a table block";
        EXPECT_EQ(rig.Chip(3).PageProgramCount(4093, 0), 0u);

        // Host 1, block 1 bad: table byte 0 = F3 (at chip byte 1); the boot
        // loader is in place, so image block 1 is not written and 2 stays on 2.
        EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({{0, 0xF3}}, "Bbt0", 0x00));
        EXPECT_EQ(rig.Chip(1).PageProgramCount(1, 0), 0u);
        EXPECT_EQ(HostPage(rig, 1, 2, 0), sim::StampPage(2, 0));
        EXPECT_EQ(HostPage(rig, 1, 6, 0), sim::StampPage(6, 0));
        // Host 2, block 6 bad: the skip puts image blocks 6, 7 on 7, 8.
        EXPECT_EQ(HostPage(rig, 2, 4095), TablePage({{1, 0xCF}}, "Bbt0", 0x00));
        EXPECT_EQ(HostPage(rig, 2, 7, 0), sim::StampPage(6, 0));
        EXPECT_EQ(HostPage(rig, 2, 8, 0), sim::StampPage(7, 0));
        // Host 4, block 4095 bad (byte 1023, pair 3: 3F): copies on 4094, 4093.
        EXPECT_EQ(rig.Chip(4).PageProgramCount(4095, 0), 0u);
        EXPECT_EQ(HostPage(rig, 4, 4094), TablePage({{1023, 0x3F}}, "Bbt0", 0x00));
        EXPECT_EQ(HostPage(rig, 4, 4093), TablePage({{1023, 0x3F}}, "1tbB", 0x00));
        for (int n = 0; n < 4; n++)
            EXPECT_TRUE(r1.sockets[n].failures.empty()) << n;

        // Host 1's block 1 loses its mark: only its table still calls it bad.
        LoseMark(rig.Chip(1), 1);
        const sim::JobRecord& r2 = Job(rig, true);
        ASSERT_FALSE(r2.fatal) << r2.fatal_text;
        EXPECT_EQ(r2.first_failure, 0);
        EXPECT_EQ(rig.Chip(1).PageProgramCount(1, 0), 0u);
        EXPECT_TRUE(r2.sockets[0].bad_blocks.empty()) << "no mark left on the part";
        // Version 00 read back, 01 written.
        EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({{0, 0xF3}}, "Bbt0", 0x01));
        EXPECT_EQ(HostPage(rig, 3, 4094), TablePage({}, "1tbB", 0x01));
        EXPECT_EQ(HostPage(rig, 4, 4093), TablePage({{1023, 0x3F}}, "1tbB", 0x01));
    }
}

TEST(MbbsBch4Jobs, ABadParityLeavesItsSocketWithoutATableAndTheOthersKeepTheirs)
{
    sim::ProgrammerConfig cfg = Config();
    JobRig rig(cfg);
    LoadImage(rig);
    ASSERT_EQ(Job(rig, false).first_failure, 0);

    // Host 1's block 1 loses its mark; host 2's tables get a flipped bit in
    // a table byte (the parity no longer holds).
    LoseMark(rig.Chip(1), 1);
    for (uint32_t b : {4095u, 4094u})
        FlipPageZeroBits(rig.Chip(2), b, 700, 0x10);
    const sim::JobRecord& r = Job(rig, true);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);
    EXPECT_TRUE(LoggedLine(r, "BB-TABLE ECC mismatch in device: 2  block: 4095, table not used"));
    EXPECT_TRUE(LoggedLine(r, "BB-TABLE ECC mismatch in device: 2  block: 4094, table not used"));
    // The marks were scanned; host 1's table still keeps block 1 out, and
    // its version goes on; host 2 gets a new table from its marks.
    EXPECT_EQ(rig.Chip(1).PageProgramCount(1, 0), 0u);
    EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({{0, 0xF3}}, "Bbt0", 0x01));
    EXPECT_EQ(HostPage(rig, 2, 4095), TablePage({{1, 0xCF}}, "Bbt0", 0x00));
    EXPECT_EQ(HostPage(rig, 2, 7, 0), sim::StampPage(6, 0));
}

TEST(MbbsBch4Jobs, InitVersionAndABootGroupWithNoGoodBlock)
{
    sim::ProgrammerConfig cfg = Config({{"MBBS BCH4: BB-Table Init Version", 5}});
    cfg.sockets[2].factory_bad = {3, 4, 5};   // host 3: partition 0's second group
    JobRig rig(cfg);
    LoadImage(rig);
    const sim::JobRecord& r = Job(rig, false);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(LoggedLine(r, "Not enough blocks in partition 0 on SKT 3 \n"));
    const std::vector<sim::FailReport>& f = r.sockets[2].failures;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].op, 6u);
    EXPECT_EQ(f[0].skt_mask, 1u << SocketIndexOf(3));
    EXPECT_EQ(f[0].address, 0u);
    EXPECT_EQ(f[0].info, 1u);
    EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({{0, 0xF3}}, "Bbt0", 0x05));
    EXPECT_EQ(HostPage(rig, 4, 4094), TablePage({{1023, 0x3F}}, "Bbt0", 0x05));
}

TEST(MbbsBch4Jobs, ATableCopyNeverTakesABlockOfTheSocketsData)
{
    // Partition 2: blocks 4092 .. 4095, data 4092 and 4093 by the skip.
    sim::ProgrammerConfig cfg = Config({{"ALG_MBBS: Partition 2 Start", 4092},
                                        {"ALG_MBBS: Partition 2 Length", 2},
                                        {"ALG_MBBS: Partition 2 Size", 4}});
    cfg.sockets[1].factory_bad = {4094, 4095};   // host 2: nothing left for a copy
    JobRig rig(cfg);
    LoadImage(rig);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().AddPart(kDev - 4, sim::StampBlock(kDev - 4), &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(kDev - 3, sim::StampBlock(kDev - 3), &err)) << err;
    const sim::JobRecord& r = Job(rig, false);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(LoggedLine(r, "Not enough blocks to store BBTable on SKT 2 \n"));
    const std::vector<sim::FailReport>& f = r.sockets[1].failures;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].op, 6u);
    EXPECT_EQ(f[0].info, 1u);
    // Host 4 (4095 bad): the main copy on 4094; 4093 and 4092 hold data, so
    // there is no mirror.
    EXPECT_EQ(HostPage(rig, 4, 4094), TablePage({{1023, 0x3F}}, "Bbt0", 0x00));
    EXPECT_EQ(HostPage(rig, 4, 4093, 0), sim::StampPage(4093, 0));
    EXPECT_EQ(HostPage(rig, 4, 4092, 0), sim::StampPage(4092, 0));
    // Host 3, clean: both copies above the data.
    EXPECT_EQ(HostPage(rig, 3, 4094), TablePage({}, "1tbB", 0x00));
    EXPECT_EQ(HostPage(rig, 3, 4093, 0), sim::StampPage(4093, 0));
}

TEST(MbbsBch4Jobs, SetUpRefusals)
{
    struct Case {
        std::map<std::string, uint32_t> f;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{{"MBBS BCH4: Blocks Group for U-Boot", 0}}, "Blocks Group for U-Boot must be 1 or more."},
        {{{"MBBS BCH4: Blocks Group for U-Boot", 2}}, "U-Boot Size must be multiple of Blocks Group."},
        {{{"ALG_MBBS: BBS 0 partition", 16}}, "BBS Partition index error."},
        // Partition BBS 0 unused: its Length reads as -1, a multiple of 3, not of 4.
        {{{"ALG_MBBS: BBS 0 partition", 5}, {"MBBS BCH4: Blocks Group for U-Boot", 4}},
         "U-Boot Size must be multiple of Blocks Group."},
        {{{"BB-Table location", 4096}}, "BB-Table location or reserved block number error."},
        {{{"BB-Table reserved block number", 1}}, "BB-Table location or reserved block number error."},
        {{{"BB-Table location", 2}, {"BB-Table reserved block number", 4}},
         "BB-Table location or reserved block number error."},
        {{{"ALG_MBBS: Partition 1 Size", 1}}, "Partition size too small for data."},
        {{{"ALG_MBBS: Partition 1 Start", 4000}, {"ALG_MBBS: Partition 1 Size", 200}},
         "Partition 1 does not lie on the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JobRig rig(Config(c.f));
        LoadImage(rig);
        EXPECT_TRUE(RefusedAtSetUp(Job(rig, false), c.text));
    }
    {
        // The table blocks inside a partition's data: the warning names them.
        JobRig rig(Config({{"ALG_MBBS: Partition 2 Start", 4088},
                           {"ALG_MBBS: Partition 2 Length", 8},
                           {"ALG_MBBS: Partition 2 Size", 8}}));
        LoadImage(rig);
        std::string err;
        ASSERT_TRUE(rig.Host().Image().AddPart(kDev - 8, Bytes(8 * 64 * kPageBytes, 0xFF), &err)) << err;
        const sim::JobRecord& r = Job(rig, false);
        EXPECT_FALSE(r.fatal) << r.fatal_text;
        EXPECT_TRUE(LoggedLine(r, "Warning: BBT reserved block 4095 may be replaced with BBT information!\n"));
        EXPECT_TRUE(LoggedLine(r, "Warning: BBT reserved block 4094 may be replaced with BBT information!\n"));
    }
    // A group of 3 with BBS 0 unused: -1 is a multiple of 3.
    JobRig rig3(Config({{"ALG_MBBS: BBS 0 partition", 5}}));
    LoadImage(rig3);
    EXPECT_FALSE(Job(rig3, false).fatal);
}

}   // namespace
