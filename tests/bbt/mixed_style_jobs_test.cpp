// "Mixed style Multiple Partition" in real jobs on four simulated 16-bit
// sockets of 4096 blocks (2048 + 64 byte pages): the styles, NO PADDING, the
// table pages byte for byte and the next job's read-back.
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

// Partition 1: blocks 0 .. 9, 8 data blocks, style 0, NO PADDING (its 2
// reserve blocks are not in the image); partition 2: blocks 10 .. 19, 4 data
// blocks, skipped, its data from image block 8; partition 3: blocks 4092 ..
// 4095, 2 data blocks (image 4092, 4093 -> 4094, 4095), the BB map skipped
// backwards.
sim::ProgrammerConfig Config(std::map<std::string, uint32_t> extra = {})
{
    std::map<std::string, uint32_t> f = {{"Bad block handling type", 156},
                                         {"bad block detection", 2},
                                         {"QMP Partition 1 Start", 0},
                                         {"QMP Partition 1 End", 9},
                                         {"QMP Partition 1 Length", 8},
                                         {"QMP Partition 1 Attribute", 0xFFFF0080u},
                                         {"QMP Partition 2 Start", 10},
                                         {"QMP Partition 2 End", 19},
                                         {"QMP Partition 2 Length", 4},
                                         {"QMP Partition 3 Start", 4092},
                                         {"QMP Partition 3 End", 4095},
                                         {"QMP Partition 3 Length", 2},
                                         {"QMP Partition 3 Attribute", 0xFFFF0002u}};
    // Host 1: block 2 (style 0); host 2: block 11 (the skip); host 4: block
    // 4095 (the BB map).
    return AcceleratedConfig(f, extra, {{2}, {11}, {}, {4095}});
}

void LoadImage(JobRig& rig)
{
    std::string err;
    ASSERT_TRUE(rig.Host().Image().SetBytes(sim::StampedImage(12), &err)) << err;
    ASSERT_TRUE(rig.Host().Image().AddPart(kDev - 4, Bytes(2 * 64 * kPageBytes, 0xFF), &err)) << err;
}

const sim::JobRecord& Job(JobRig& rig, bool erase) { return ProgramVerifyJob(rig, erase, {{0, 20}, {kDev - 8, 6}}); }

// The parity of 512 data bytes by long division over GF(2^10), x^10 + x^3 +
// 1, roots alpha^1 .. alpha^8, packed from bit 0 of the first byte up, P0
// first.
Bytes Parity(const uint8_t* data)
{
    const ref::Field f{10, 0x409};
    static const std::vector<uint32_t> gen = ref::RsGenerator(f, 1, 8);
    std::vector<uint32_t> symbols(data, data + 512);
    std::vector<uint32_t> rem = ref::RsRemainder(f, gen, symbols);
    Bytes out(10, 0);
    for (uint32_t k = 0; k < 8; k++)
        for (uint32_t bit = 0; bit < 10; bit++)
            if ((rem[k] >> bit) & 1u)
                out[(10 * k + bit) / 8] = static_cast<uint8_t>(out[(10 * k + bit) / 8] | (1u << ((10 * k + bit) % 8)));
    return out;
}

// The chip page of a table copy over an erased image page: sectors of 528
// bytes, data 0xFF but the given (page byte, value), 0x01 at sector 1
// byte 512, the signature at 514 of sector 0, each sector's parity at 518;
// every 16-bit word swapped.
Bytes TablePage(const std::vector<std::pair<uint32_t, uint8_t>>& table, const char* sig)
{
    Bytes p(kPageBytes, 0xFF);
    for (const auto& t : table)
        p[t.first] = t.second;
    p[528 + 512] = 0x01;
    std::copy(sig, sig + 4, p.begin() + 514);
    for (uint32_t i = 0; i < 4; i++) {
        Bytes parity = Parity(p.data() + 528 * i);
        std::copy(parity.begin(), parity.end(), p.begin() + 528 * i + 518);
    }
    for (uint32_t k = 0; k < kPageBytes; k += 2)
        std::swap(p[k], p[k + 1]);
    return p;
}

TEST(MixedStyleJobs, ParityOfTheWorkedSectors)
{
    EXPECT_EQ(Parity(Bytes(512, 0x00).data()), Bytes(10, 0x00));
    EXPECT_EQ(Parity(Bytes(512, 0xFF).data()), (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
}

TEST(MixedStyleJobs, StylesTablesAndReadBackByTheNextJob)
{
    for (bool order : {true, false}) {
        SCOPED_TRACE(order ? "word order set" : "word order clear");
        sim::ProgrammerConfig cfg = Config();
        cfg.host.word_order_flag = order;
        JobRig rig(cfg);
        LoadImage(rig);
        const sim::JobRecord& r1 = Job(rig, false);
        ASSERT_FALSE(r1.fatal) << r1.fatal_code << " " << r1.fatal_text << " " << r1.fatal_file << ":" << r1.fatal_line << " " << r1.fatal_step;
        ASSERT_EQ(r1.first_failure, 0);
        EXPECT_TRUE(LoggedText(r1, "NO PADDING style = 0x0"));
        EXPECT_TRUE(LoggedText(r1, "Warning: Mixed style for 16bit device has not been implemented yet."));

        // Host 3, clean: "Bbt0" on 4095, "1tbB" on 4094; the erased parity
        // 3F 27 56 F5 29 D8 61 D9 9D 14 at 518 of each sector, swapped.
        Bytes clean = HostPage(rig, 3, 4095);
        EXPECT_EQ(
            Bytes(clean.begin() + 512, clean.begin() + 528),
            (Bytes{0xFF, 0xFF, 0x62, 0x42, 0x30, 0x74, 0x27, 0x3F, 0xF5, 0x56, 0xD8, 0x29, 0xD9, 0x61, 0x14, 0x9D}));
        EXPECT_EQ(clean, TablePage({}, "Bbt0"));
        EXPECT_EQ(HostPage(rig, 3, 4094), TablePage({}, "1tbB"));
        // Style 0 and the NO PADDING move: image blocks 0 .. 7 on 0 .. 7,
        // partition 2's image blocks 8 .. 11 on 10 .. 13.
        EXPECT_EQ(HostPage(rig, 3, 0, 0), sim::StampPage(0, 0)) << "block 0 and the BB map block exchanged turns";
        EXPECT_EQ(HostPage(rig, 3, 7, 0), sim::StampPage(7, 0));
        EXPECT_EQ(HostPage(rig, 3, 10, 0), sim::StampPage(8, 0));
        EXPECT_EQ(HostPage(rig, 3, 13, 3), sim::StampPage(11, 3));
        EXPECT_EQ(rig.Chip(3).PageProgramCount(8, 0), 0u);
        // Host 1, block 2 bad: not written, its table byte 0 = CF.
        EXPECT_EQ(rig.Chip(1).PageProgramCount(2, 0), 0u);
        EXPECT_EQ(HostPage(rig, 1, 3, 0), sim::StampPage(3, 0));
        EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({{0, 0xCF}}, "Bbt0"));
        // Host 2, block 11 bad: image 9 .. 11 on 12 .. 14; byte 2 = 3F.
        EXPECT_EQ(HostPage(rig, 2, 12, 0), sim::StampPage(9, 0));
        EXPECT_EQ(HostPage(rig, 2, 14, 0), sim::StampPage(11, 0));
        EXPECT_EQ(HostPage(rig, 2, 4094), TablePage({{2, 0x3F}}, "1tbB"));
        // Host 4, block 4095 bad: the backward skip puts "Bbt0" on 4094 and
        // "1tbB" on 4093 (block 4095: sector 1 byte 511, page byte 1039).
        EXPECT_EQ(HostPage(rig, 4, 4094), TablePage({{1039, 0x3F}}, "Bbt0"));
        EXPECT_EQ(HostPage(rig, 4, 4093), TablePage({{1039, 0x3F}}, "1tbB"));
        EXPECT_EQ(rig.Chip(4).PageProgramCount(4095, 0), 0u);

        // Host 1's block 2 loses its mark: its table still calls it bad.
        LoseMark(rig.Chip(1), 2);
        const sim::JobRecord& r2 = Job(rig, true);
        ASSERT_FALSE(r2.fatal) << r2.fatal_text;
        EXPECT_EQ(r2.first_failure, 0);
        EXPECT_EQ(rig.Chip(1).PageProgramCount(2, 0), 0u);
        EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({{0, 0xCF}}, "Bbt0"));
        EXPECT_EQ(HostPage(rig, 2, 14, 0), sim::StampPage(11, 0));
    }
}

TEST(MixedStyleJobs, ASectorWithAWrongCodeMakesThePageNoTable)
{
    JobRig rig(Config());
    LoadImage(rig);
    ASSERT_EQ(Job(rig, false).first_failure, 0);
    LoseMark(rig.Chip(1), 2);
    // Host 2: a flipped bit in sector 2 of both copies; sector 0 still holds.
    for (uint32_t b : {4094u, 4095u})
        FlipPageZeroBits(rig.Chip(2), b, 1100, 0x01);
    const sim::JobRecord& r = Job(rig, true);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(LoggedText(r, "BB-TABLE ECC mismatch in device: 2  block: 4094, table not used"));
    EXPECT_TRUE(LoggedText(r, "BB-TABLE ECC mismatch in device: 2  block: 4095, table not used"));
    // No table on host 2: the marks are scanned everywhere, and host 1's
    // block 2, unmarked now, is written again.
    EXPECT_EQ(HostPage(rig, 1, 2, 0), sim::StampPage(2, 0));
    EXPECT_EQ(HostPage(rig, 1, 4095), TablePage({}, "Bbt0"));
}

TEST(MixedStyleJobs, TooManyBadBlocksInAPartitionFailsTheSocket)
{
    // Partition 2: style 1, at most 1 bad block; host 2 has two.
    sim::ProgrammerConfig cfg = Config({{"QMP Partition 2 Attribute", 0x00010001u}});
    cfg.sockets[1].factory_bad = {11, 12};
    JobRig rig(cfg);
    LoadImage(rig);
    const sim::JobRecord& r = Job(rig, false);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(LoggedText(r, "There are too many bad blocks(2) in partition#1 on DUT2, only #1 BB allowed"));
    const std::vector<sim::FailReport>& f = r.sockets[1].failures;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].op, 7u);
    EXPECT_EQ(f[0].skt_mask, 1u << SocketIndexOf(2));
    EXPECT_EQ(f[0].info, 1u);
    EXPECT_TRUE(r.sockets[0].failures.empty());
}

TEST(MixedStyleJobs, SetUpRefusalsAndTheAttributeReading)
{
    const std::vector<std::pair<std::map<std::string, uint32_t>, const char*>> cases = {
        {{{"QMP Partition 3 End", 4096}}, "Partition End Address exceeds device size."},
        {{{"QMP Partition 2 End", 0xFFFFFFFFu}}, "Partition End Address exceeds device size."},
        {{{"QMP Partition 2 Length", 11}}, "Partition 1 data does not fit the partition."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        JobRig rig(Config(c.first));
        LoadImage(rig);
        EXPECT_TRUE(RefusedAtSetUp(Job(rig, false), c.second));
    }
    // Attribute 0x00030082: style 2, NO PADDING, at most 3 bad blocks; no
    // Attribute: style 1 and End - Start - Length + 1.
    JobRig rig(Config({{"QMP Partition 3 Attribute", 0x00030082u}}));
    LoadImage(rig);
    const sim::JobRecord& r = Job(rig, false);
    EXPECT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(LoggedText(r, "NO PADDING style = 0x2, maxBB = #3 [IN BLOCK]"));
    EXPECT_TRUE(LoggedText(r, "style = 0x1, maxBB = #6 [IN BLOCK]"));
}

}   // namespace
