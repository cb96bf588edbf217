// FlashFX and i.MX schemes in whole jobs on four simulated sockets, with
// sparse images: what the parts hold afterwards, page by page in bus order.
#include <gtest/gtest.h>

#include <algorithm>

#include "FfsTestSupport.h"
#include "Hamming.h"
#include "JobWindows.h"
#include "OnFlashFields.h"

namespace {

using namespace jobs;
using ffstest::Ffx3Logical;
using ffstest::Swapped;

sim::ProgrammerConfig SchemeConfig(uint32_t id, std::map<std::string, uint32_t> features = {})
{
    features["Bad block handling type"] = id;
    sim::ProgrammerConfig cfg = RigConfig(std::move(features));
    cfg.fpga = sim::FpgaChoice::Accelerated;
    cfg.strict_chips = false;
    return cfg;
}

std::vector<uint8_t> PageOf(sim::NandChip& chip, uint32_t block, uint32_t page)
{
    std::vector<uint8_t> out(kPageBytes);
    chip.PeekPage(block, page, out.data());
    return out;
}

const sim::Placement* Find(const sim::SocketRecord& s, uint32_t image_block)
{
    for (const sim::Placement& p : s.placements)
        if (p.image_block == image_block)
            return &p;
    return nullptr;
}

bool Logged(const sim::JobRecord& r, const std::string& line)
{
    return std::find(r.event_log.begin(), r.event_log.end(), line) != r.event_log.end();
}

// "Datalight FlashFX Pro 3.0": host socket 4 without bad blocks, host socket
// 3 with 5 and 4095, host socket 2 with block 0 bad (marked in spare words 0
// and 2, as the scheme's mark map asks).
TEST(FfsJobs, FlashFx30HeaderPairsAndReplacement)
{
    sim::ProgrammerConfig cfg = SchemeConfig(76);
    cfg.factory_mark_words = {0, 2};
    cfg.sockets[2].factory_bad = {5, 4095};   // host socket 3
    cfg.sockets[1].factory_bad = {0};         // host socket 2
    sim::Programmer prog(cfg);
    std::string err;
    ASSERT_TRUE(prog.Host().Image().AddPart(5, StampBlock(5), &err)) << err;
    ASSERT_TRUE(prog.Host().Image().AddPart(4095, std::vector<uint8_t>(kBlockBytes, 0xFF), &err)) << err;
    sim::JobDriver driver(prog);
    ASSERT_TRUE(driver.Ready()) << driver.Error();
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    plan.per_window = 256;
    const sim::JobRecord& r = driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text << " " << r.fatal_file << ":" << r.fatal_line << " " << r.fatal_step;
    EXPECT_TRUE(Logged(r, "Block 0 is bad on Skt2"));

    const std::map<uint32_t, uint32_t> none = {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}};
    const std::map<uint32_t, uint32_t> bad = {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x80000005}};
    struct Want {
        unsigned host;
        uint32_t copy0;
        const std::map<uint32_t, uint32_t>* map;
    } wants[] = {{4, 4094, &none}, {3, 4093, &bad}, {1, 4094, &none}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.host);
        sim::NandChip& chip = *prog.Chip(w.host);
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(PageOf(chip, w.copy0 + c, 0),
                      Swapped(Ffx3Logical(kPageBytes, kMainBytes, c, 0x80000FA0u, 0x8011, 0x8060, *w.map)));
            for (uint32_t page : {1u, 32u, 63u})
                EXPECT_EQ(PageOf(chip, w.copy0 + c, page), std::vector<uint8_t>(kPageBytes, 0xFF));
        }
        const sim::Placement* h = Find(r.sockets[w.host - 1], 4000);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->device_block, w.copy0);
        EXPECT_TRUE(h->programmed);
    }
    // Image block 5 on block 4092 of host socket 3, on block 5 elsewhere.
    EXPECT_TRUE(BlockOf(*prog.Chip(3), 4092) == StampBlock(5));
    EXPECT_TRUE(BlockOf(*prog.Chip(4), 5) == StampBlock(5));
    EXPECT_FALSE(r.sockets[1].active);
    EXPECT_TRUE(r.sockets[0].active);
    EXPECT_TRUE(r.sockets[2].active);
}

// "FlashFX Pro 4.1 with OMAP": header spare byte 3 (bus byte 2) cleared;
// blocks from 4 on are written under the part's own ECC, so only their main
// area is verified.
TEST(FfsJobs, FlashFx41OmapHeaderSpareAndMainOnlyVerify)
{
    sim::ProgrammerConfig cfg = SchemeConfig(212);
    sim::Programmer prog(cfg);
    std::string err;
    std::vector<uint8_t> four = StampBlock(4);
    ASSERT_TRUE(prog.Host().Image().AddPart(4, four, &err)) << err;
    ASSERT_TRUE(prog.Host().Image().AddPart(4095, std::vector<uint8_t>(kBlockBytes, 0xFF), &err)) << err;
    sim::JobDriver driver(prog);
    ASSERT_TRUE(driver.Ready()) << driver.Error();
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    plan.per_window = 256;
    const sim::JobRecord& r = driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text << " " << r.fatal_file << ":" << r.fatal_line << " " << r.fatal_step;
    EXPECT_EQ(r.first_failure, 0);
    std::vector<uint8_t> logical = Ffx3Logical(kPageBytes, kMainBytes, 0, 0x80000FA0u, 0x8011, 0x8060,
                                               {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}});
    logical[kMainBytes + 3] = 0x00;
    for (unsigned n = 1; n <= 4; n++)
        EXPECT_EQ(PageOf(*prog.Chip(n), 4094, 0), Swapped(logical)) << n;
}

// "Skip_MX31" here (2112-byte pages): the record at image block 4092 of a
// sparse image; host socket 1 with blocks 15 and 4095 bad.
TEST(FfsJobs, SkipMx31RecordOnTheTopBlocks)
{
    sim::ProgrammerConfig cfg = SchemeConfig(134, {{"BB: max allowed", 20}});
    cfg.sockets[0].factory_bad = {15, 4095};
    cfg.host.work_space_bytes = 84480;
    std::vector<uint8_t> rec(kBlockBytes, 0xFF);
    for (size_t i = 0; i < 8 * kPageBytes; i++)
        rec[i] = static_cast<uint8_t>(i * 3);
    for (size_t page = 0; page < 8; page++) {   // no bad-block mark in the image
        rec[page * kPageBytes + kMainBytes] = 0xFF;
        rec[page * kPageBytes + kMainBytes + 1] = 0xFF;
    }
    putLe32(rec.data(), 0, 0x400DB1B1u);
    for (uint32_t k = 0; k < 16; k++)
        putLe32(rec.data(), (k <= 8 ? 100 : 116) + 48 * k, 255);
    putLe32(rec.data(), 100, 1);   // entry 0 names image block 30
    putLe32(rec.data(), 104, 30);
    sim::Programmer prog(cfg);
    std::string err;
    ASSERT_TRUE(prog.Host().Image().AddPart(30, StampBlock(30), &err)) << err;
    ASSERT_TRUE(prog.Host().Image().AddPart(4092, rec, &err)) << err;
    ASSERT_TRUE(prog.Host().Image().AddPart(4095, std::vector<uint8_t>(kBlockBytes, 0xFF), &err)) << err;
    sim::JobDriver driver(prog);
    ASSERT_TRUE(driver.Ready()) << driver.Error();
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    plan.per_window = 256;
    const sim::JobRecord& r = driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text << " " << r.fatal_file << ":" << r.fatal_line << " " << r.fatal_step;
    EXPECT_EQ(r.first_failure, 0);

    sim::NandChip& chip = *prog.Chip(1);
    std::vector<uint8_t> want(rec.begin(), rec.begin() + 8 * kPageBytes);
    putLe32(want.data(), 52, 4073);   // image block 4072 skips block 15
    putLe32(want.data(), 68, 2);
    putLe32(want.data(), 104, 31);
    for (size_t l = 0; l < 12; l++) {
        uint8_t* s = want.data() + 528 * l;
        uint32_t e = make_ecc_512byte(s);
        s[518] = static_cast<uint8_t>(e);
        s[519] = static_cast<uint8_t>(e >> 8);
        s[520] = static_cast<uint8_t>(e >> 16);
        uint16_t t = make_ecc_3byte(s + 512);
        s[521] = static_cast<uint8_t>(t);
        s[522] = static_cast<uint8_t>((t >> 8) & 3);
    }
    for (uint32_t block = 4091; block <= 4094; block++)
        for (uint32_t page = 0; page < 8; page++)
            EXPECT_EQ(PageOf(chip, block, page),
                      std::vector<uint8_t>(want.begin() + page * kPageBytes, want.begin() + (page + 1) * kPageBytes))
                << block << " " << page;
    EXPECT_TRUE(BlockOf(chip, 31) == StampBlock(30));
    // The reserve 4072 .. 4091 of the image is never programmed.
    EXPECT_EQ(Find(r.sockets[0], 4080), nullptr);
}

}  // namespace
