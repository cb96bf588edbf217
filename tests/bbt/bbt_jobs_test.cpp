// The table schemes in real jobs on four simulated 16-bit sockets: the
// table pages each socket gets, byte for byte against pages worked out by
// hand, and what the next job's power-up makes of the tables it finds.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ImagePattern.h"
#include "ImxReference.h"
#include "SchemeJobs.h"
#include "SocketNumber.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using namespace jobs;

const uint32_t kDev = 4096;

void AddParts(std::map<std::string, uint32_t>& f, const std::vector<std::vector<uint32_t>>& parts)
{
    for (uint32_t n = 0; n < 16; n++) {
        std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
        bool used = n < parts.size();
        f[base + "Start"] = used ? parts[n][0] : 0xFFFFFFFFu;
        f[base + "End"] = used ? parts[n][1] : 0xFFFFFFFFu;
        f[base + "Length"] = used ? parts[n][2] : 0;
    }
}

// Partition 1: blocks 0 .. 4087, 8 data blocks; the table area 4088 .. 4095
// with its top two blocks selected.
sim::ProgrammerConfig TableConfig(uint32_t id, bool word_order)
{
    std::map<std::string, uint32_t> f = {{"Bad block handling type", id},
                                         {"bad block detection", 2},
                                         {"Debug Messages in Eventlog", 1}};
    AddParts(f, {{0, 4087, 8}, {4088, 4095, 2}});
    sim::ProgrammerConfig cfg = AcceleratedConfig(f);
    cfg.host.word_order_flag = word_order;
    return cfg;
}

void LoadImage(JobRig& rig)
{
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(sim::StampedImage(8), &err)) << err;
    // The image reaches the device's end, so that the table blocks have
    // image pages (erased here).
    ASSERT_TRUE(rig.Host().Image().AddPart(kDev - 1, Bytes(64 * kPageBytes, 0xFF), &err)) << err;
}

const sim::JobRecord& Job(JobRig& rig, bool erase) { return ProgramVerifyJob(rig, erase, {{0, 8}, {kDev - 8, 8}}); }

Bytes Slice(const Bytes& p, size_t at, size_t n) { return Bytes(p.begin() + at, p.begin() + at + n); }

// The main page of a socket with no bad blocks, 16-bit: the signature row
// "Bbt0" 01 FF FF C8 7C .. swapped by pairs, so 518 holds C8; the code of
// the swapped sector follows; the second sector is erased.
const Bytes kCleanMain = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xC8, 0x96,
                          0x5E, 0x5D, 0x0E, 0xC3, 0xAB, 0x0A, 0xD5, 0x71};
const Bytes kMirrorHead = {0x74, 0x31, 0x42, 0x62, 0xFF, 0x01, 0xC8};

// Host sockets 1..4: {3}, {2050}, {}, {4095}.
void SetBad(sim::ProgrammerConfig& cfg)
{
    cfg.sockets[0].factory_bad = {3};
    cfg.sockets[1].factory_bad = {2050};
    cfg.sockets[3].factory_bad = {4095};
}

TEST(Bbt220Jobs, EachSocketGetsItsOwnTableAndTheNextJobReadsItBack)
{
    for (bool order : {true, false}) {
        SCOPED_TRACE(order ? "word order set" : "word order clear");
        sim::ProgrammerConfig cfg = TableConfig(220, order);
        SetBad(cfg);
        JobRig rig(cfg);
        LoadImage(rig);
        const sim::JobRecord& r1 = Job(rig, false);
        ASSERT_FALSE(r1.fatal) << r1.fatal_text;
        ASSERT_EQ(r1.first_failure, 0);

        // Host 3, clean.
        Bytes main3 = HostPage(rig, 3, 4095);
        EXPECT_EQ(Slice(main3, 0, 512), Bytes(512, 0xFF));
        EXPECT_EQ(Slice(main3, 512, 16), kCleanMain);
        EXPECT_EQ(Slice(main3, 528, 2112 - 528), Bytes(2112 - 528, 0xFF));
        EXPECT_EQ(Slice(HostPage(rig, 3, 4094), 512, 7), kMirrorHead);
        // Host 1, block 3: table byte 0 = 3F, at byte 1 after the swap.
        Bytes main1 = HostPage(rig, 1, 4095);
        EXPECT_EQ(main1[0], 0xFF);
        EXPECT_EQ(main1[1], 0x3F);
        EXPECT_NE(Slice(main1, 519, 9), Slice(main3, 519, 9));
        // Host 2, block 2050: page byte 2050 / 4 + 16 = 528 = CF, at 529.
        Bytes main2 = HostPage(rig, 2, 4095);
        EXPECT_EQ(main2[528], 0xFF);
        EXPECT_EQ(main2[529], 0xCF);
        EXPECT_EQ(Slice(main2, 512, 7), Slice(kCleanMain, 0, 7)) << "the signature stays";
        EXPECT_NE(Slice(main2, 1047, 9), Bytes(9, 0xFF));
        // Host 4, block 4095 bad: main on 4094, mirror on 4093; the table byte
        // of 4095 (page byte 1039 = 3F) at 1038.
        EXPECT_EQ(rig.Chip(4).PageProgramCount(4095, 0), 0u);
        Bytes main4 = HostPage(rig, 4, 4094);
        EXPECT_EQ(Slice(main4, 512, 7), Slice(kCleanMain, 0, 7));
        EXPECT_EQ(main4[1038], 0x3F);
        EXPECT_EQ(Slice(HostPage(rig, 4, 4093), 512, 7), kMirrorHead);
        EXPECT_TRUE(LoggedLine(r1, "Mapped socket: 4  BB/PP-table blocks to: 4094 "));
        // Data: host 1's image block 3 on device block 4.
        EXPECT_EQ(HostPage(rig, 1, 4, 0), sim::StampPage(3, 0));
        EXPECT_TRUE(r1.sockets[0].failures.empty());

        // Between the jobs host 1's block 3 loses its factory mark: only its
        // table still calls it bad.
        LoseMark(rig.Chip(1), 3);
        const sim::JobRecord& r2 = Job(rig, true);
        ASSERT_FALSE(r2.fatal) << r2.fatal_text;
        EXPECT_EQ(r2.first_failure, 0);
        for (int n = 0; n < 4; n++)
            EXPECT_TRUE(r2.sockets[n].failures.empty()) << n;
        EXPECT_TRUE(LoggedLine(r2, "BB-Signature found in device: 1  block: 4095  index: 3"));
        EXPECT_TRUE(LoggedLine(r2, "BB-Signature found in device: 4  block: 4094  index: 2"));
        EXPECT_EQ(rig.Chip(1).PageProgramCount(3, 0), 0u);
        EXPECT_EQ(HostPage(rig, 1, 4, 0), sim::StampPage(3, 0));
        EXPECT_EQ(HostPage(rig, 1, 4095), main1) << "the same table again";
        EXPECT_EQ(HostPage(rig, 4, 4094), main4);
    }
}

TEST(Bbt220Jobs, AFreshPartBesideTabledOnesAndAFlippedTableBit)
{
    sim::ProgrammerConfig cfg = TableConfig(220, true);
    SetBad(cfg);
    JobRig rig(cfg);
    LoadImage(rig);
    ASSERT_EQ(Job(rig, false).first_failure, 0);

    // Host 3 swapped for a fresh part; host 2's table gets a flipped bit.
    for (uint32_t b = kDev - 4; b < kDev; b++)
        rig.Chip(3).RestorePage(b, 0, nullptr, 0);
    FlipPageZeroBits(rig.Chip(2), 4095, 40, 0x04);

    const sim::JobRecord& r = Job(rig, true);
    EXPECT_TRUE(LoggedLine(r, "Fresh and Reprogram devices are mixed 3"));
    EXPECT_TRUE(LoggedLine(r, "BB-TABLE ECC mismatch in device: 2  block: 4095, table not used"));
    for (unsigned host : {2u, 3u}) {
        const std::vector<sim::FailReport>& f = r.sockets[host - 1].failures;
        ASSERT_FALSE(f.empty()) << host;
        EXPECT_EQ(f[0].op, 6u);
        EXPECT_EQ(f[0].skt_mask, 1u << SocketIndexOf(host));
        EXPECT_EQ(f[0].address, 0x4242u);
    }
    EXPECT_TRUE(r.sockets[0].failures.empty());
    EXPECT_TRUE(r.sockets[3].failures.empty());
}

TEST(Bbt220Jobs, NoTableOnAnyPartFallsBackToTheMarks)
{
    sim::ProgrammerConfig cfg = TableConfig(220, true);
    SetBad(cfg);
    JobRig rig(cfg);
    LoadImage(rig);
    const sim::JobRecord& r = Job(rig, false);
    EXPECT_EQ(r.first_failure, 0);
    EXPECT_FALSE(LoggedLine(r, "Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ(r.sockets[1].bad_blocks, std::vector<uint32_t>{2050});
}

TEST(Bbt234Jobs, HammingCodedTablesRoundTrip)
{
    sim::ProgrammerConfig cfg = TableConfig(234, false);
    SetBad(cfg);
    JobRig rig(cfg);
    LoadImage(rig);
    const sim::JobRecord& r1 = Job(rig, false);
    ASSERT_FALSE(r1.fatal) << r1.fatal_text;
    ASSERT_EQ(r1.first_failure, 0);
    // Clean socket: "Bbt0" 01 FF FF swapped by pairs, the 4-byte code of an
    // erased sector (FF FF FF FF) and the field's other 5 bytes 0xFF.
    Bytes clean = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01};
    clean.resize(16, 0xFF);
    EXPECT_EQ(Slice(HostPage(rig, 3, 4095), 512, 16), clean);
    // Block 3 bad: byte 1 = 3F; the code heads the field, the rest stays FF.
    Bytes main1 = HostPage(rig, 1, 4095);
    EXPECT_EQ(main1[1], 0x3F);
    EXPECT_NE(Slice(main1, 519, 4), Bytes(4, 0xFF));
    EXPECT_EQ(Slice(main1, 523, 5), Bytes(5, 0xFF));
    // Block 2050 bad: the second sector's code over 528 - 1039.
    Bytes main2 = HostPage(rig, 2, 4095);
    EXPECT_EQ(main2[529], 0xCF);
    EXPECT_NE(Slice(main2, 1047, 4), Bytes(4, 0xFF));
    EXPECT_EQ(Slice(main2, 1051, 5), Bytes(5, 0xFF));

    const sim::JobRecord& r2 = Job(rig, true);
    EXPECT_EQ(r2.first_failure, 0);
    EXPECT_TRUE(LoggedLine(r2, "BB-Signature found in device: 2  block: 4095  index: 3"));
    for (int n = 0; n < 4; n++)
        EXPECT_TRUE(r2.sockets[n].failures.empty()) << n;
}

TEST(Bbt257Jobs, EveryPartitionSkippedAndSpareErrorsForgivenFromTheEccBlockOn)
{
    std::map<std::string, uint32_t> f = {{"Bad block handling type", 257},
                                         {"bad block detection", 2},
                                         {"Internal ECC Starting Block #", 6}};
    AddParts(f, {{0, 5, 4}, {6, 11, 4}});
    sim::ProgrammerConfig cfg = AcceleratedConfig(f);
    cfg.sockets[2].factory_bad = {7};
    sim::NandFaults::BitFlips flips;
    flips.page = 3;
    flips.count = 1;
    flips.area = sim::NandFaults::Area::Spare;
    flips.block = 2;   // below the ECC block: an error
    cfg.sockets[0].faults.bit_flips.push_back(flips);
    flips.block = 9;   // from it on: forgiven
    cfg.sockets[1].faults.bit_flips.push_back(flips);
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(sim::StampedImage(12), &err)) << err;
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    plan.ranges = {{0, 12}};
    const sim::JobRecord& r = rig.driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    // Host 3: the last partition is skipped like the first.
    EXPECT_EQ(HostPage(rig, 3, 8, 0), sim::StampPage(7, 0));
    EXPECT_EQ(rig.Chip(3).PageProgramCount(7, 0), 0u);
    EXPECT_TRUE(r.sockets[1].failures.empty());
    ASSERT_EQ(r.sockets[0].failures.size(), 1u);
    EXPECT_EQ(r.sockets[0].failures[0].address, (2u << 12) | 3u);
    EXPECT_EQ(rig.Chip(1).PageProgramCount(4095, 0), 0u) << "no table";
}

TEST(Bbt252Jobs, FourBlockWalkAndErasedTablePages)
{
    std::map<std::string, uint32_t> f = {{"Bad block handling type", 252}, {"bad block detection", 2}};
    AddParts(f, {{0, 4087, 8}, {4092, 4095, 4}});
    sim::ProgrammerConfig cfg = AcceleratedConfig(f);
    cfg.sockets[3].factory_bad = {4095};         // host 4
    cfg.sockets[1].factory_bad = {4093, 4094, 4095};   // host 2: the mirror would leave the last four
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(sim::StampedImage(8), &err)) << err;
    Bytes tail;
    for (uint32_t b = kDev - 4; b < kDev; b++) {
        Bytes blk = sim::StampBlock(b);
        tail.insert(tail.end(), blk.begin(), blk.end());
    }
    ASSERT_TRUE(rig.Host().Image().AddPart(kDev - 4, tail, &err)) << err;
    const sim::JobRecord& r = Job(rig, false);
    ASSERT_FALSE(r.fatal) << r.fatal_text;

    // Host 3, clean: the main page as 220's, the second sector coded (4096
    // blocks); pages 1 - 63 erased though the image has data there; image
    // blocks 4093 and 4092 carry the image.
    Bytes main3 = HostPage(rig, 3, 4095);
    EXPECT_EQ(Slice(main3, 512, 16), kCleanMain);
    EXPECT_EQ(Slice(main3, 1047, 9), Bytes(9, 0xFF));
    for (uint32_t p : {1u, 63u}) {
        EXPECT_EQ(rig.Chip(3).PageProgramCount(4095, p), 1u);
        EXPECT_EQ(HostPage(rig, 3, 4095, p), Bytes(kPageBytes, 0xFF));
        EXPECT_EQ(HostPage(rig, 3, 4094, p), Bytes(kPageBytes, 0xFF));
    }
    EXPECT_EQ(HostPage(rig, 3, 4093, 5), sim::StampPage(4093, 5));
    // Host 4: 4095 -> 4094, 4094 -> 4093, 4093 -> 4092, 4092 -> 4091.
    EXPECT_EQ(Slice(HostPage(rig, 4, 4094), 512, 7), Slice(kCleanMain, 0, 7));
    EXPECT_EQ(Slice(HostPage(rig, 4, 4093), 512, 7), kMirrorHead);
    EXPECT_EQ(HostPage(rig, 4, 4092, 5), sim::StampPage(4093, 5));
    EXPECT_EQ(HostPage(rig, 4, 4091, 5), sim::StampPage(4092, 5));
    EXPECT_NE(dbgcon::Contents().find("Mapped socket: 4  BB/PP-table 4092 blocks to: 4091 \n"), std::string::npos);
    // Host 2 refused: its mirror would land on 4091, which the reader never reads.
    EXPECT_TRUE(LoggedLine(r, "Too many bad (3) blocks in part 1 on DUT2"));
    ASSERT_FALSE(r.sockets[1].failures.empty());
    EXPECT_EQ(r.sockets[1].failures[0].address, 3u);
    EXPECT_EQ(r.sockets[1].failures[0].info, 0x4444u);
}

TEST(Bbt160Jobs, TablePageOnPageZeroOfTheLastPartition)
{
    std::map<std::string, uint32_t> f = {{"Bad block handling type", 160}, {"bad block detection", 1}};
    AddParts(f, {{0, 99, 8}, {200, 4095, 8}});
    sim::ProgrammerConfig cfg = AcceleratedConfig(f);
    cfg.sockets[0].factory_bad = {3};
    cfg.sockets[1].factory_bad = {2050};
    cfg.factory_mark_words = {0, 5};   // the scheme's map wants both words marked
    JobRig rig(cfg);
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(sim::StampedImage(8), &err)) << err;
    Bytes tail;
    for (uint32_t b = 200; b < 208; b++) {
        Bytes blk = sim::StampBlock(b);
        tail.insert(tail.end(), blk.begin(), blk.end());
    }
    ASSERT_TRUE(rig.Host().Image().AddPart(200, tail, &err)) << err;
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    plan.ranges = {{0, 208}};
    const sim::JobRecord& r = rig.driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);

    // Host 3, clean: 16-bit signature row, code over bytes 0 - 518 as they
    // stand, an erased second sector with its erased code.
    for (uint32_t b : {200u, 207u}) {
        Bytes p = HostPage(rig, 3, b);
        EXPECT_EQ(Slice(p, 0, 512), Bytes(512, 0xFF));
        EXPECT_EQ(Slice(p, 512, 7), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
        EXPECT_EQ(Slice(p, 519, 9), bbtref::ImxReference(p.data()));
        EXPECT_EQ(Slice(p, 528, kPageBytes - 528), Bytes(kPageBytes - 528, 0xFF));
        EXPECT_EQ(HostPage(rig, 3, b, 1), sim::StampPage(b, 1));
    }
    // Host 1, block 3: table byte 0 = 3F, no swap; the data skip 3.
    Bytes p1 = HostPage(rig, 1, 200);
    EXPECT_EQ(p1[0], 0x3F);
    EXPECT_EQ(Slice(p1, 519, 9), bbtref::ImxReference(p1.data()));
    EXPECT_EQ(HostPage(rig, 1, 4, 0), sim::StampPage(3, 0));
    // Host 2, block 2050: the second sector, page byte 528 = CF, its code.
    Bytes p2 = HostPage(rig, 2, 200);
    EXPECT_EQ(p2[528], 0xCF);
    EXPECT_EQ(Slice(p2, 512, 4), (Bytes{0x62, 0x42, 0x30, 0x74}));
    EXPECT_EQ(Slice(p2, 1047, 9), bbtref::ImxReference(p2.data() + 528));
    EXPECT_NE(Slice(p2, 1047, 9), Bytes(9, 0xFF));
    // Bad blocks are filled with zeros at their own device block: host 1's
    // block 3 and host 2's block 2050, pages 0 and 1, and nowhere else.
    for (uint32_t pg : {0u, 1u}) {
        EXPECT_EQ(HostPage(rig, 1, 3, pg), Bytes(kPageBytes, 0x00)) << pg;
        EXPECT_EQ(HostPage(rig, 2, 2050, pg), Bytes(kPageBytes, 0x00)) << pg;
    }
    EXPECT_EQ(rig.Chip(1).PageProgramCount(3, 2), 0u);
    EXPECT_EQ(rig.Chip(3).PageProgramCount(3, 0), 1u) << "a good block gets its image page only";
    EXPECT_EQ(HostPage(rig, 3, 3, 0), sim::StampPage(3, 0));
    // Blocks in no partition are not programmed.
    EXPECT_EQ(rig.Chip(3).PageProgramCount(100, 0), 0u);
    EXPECT_EQ(rig.Chip(3).PageProgramCount(150, 0), 0u);
}

}   // namespace
