// FlashFX and i.MX schemes in whole jobs on four simulated sockets, with
// sparse images: what the parts hold afterwards, page by page in bus order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FfsTestSupport.h"
#include "Hamming.h"
#include "SchemeJobs.h"
#include "OnFlashFields.h"

namespace {

using namespace jobs;
using ffstest::Bcm5892Page;
using ffstest::DbbmMain;
using ffstest::Ffx3Logical;
using ffstest::HeaderPage;
using ffstest::Swapped;
using ffstest::TeraPage;

const sim::Placement* Find(const sim::SocketRecord& s, uint32_t image_block)
{
    for (const sim::Placement& p : s.placements)
        if (p.image_block == image_block)
            return &p;
    return nullptr;
}

// A program and verify job over a sparse image: the given image blocks
// stamped, and image block 4095 erased (unless stamped) so that the image
// spans the device.
struct Job {
    explicit Job(const sim::ProgrammerConfig& cfg, std::vector<uint32_t> stamped = {}) : prog(cfg)
    {
        std::string err;
        for (uint32_t b : stamped)
            EXPECT_TRUE(prog.Host().Image().AddPart(b, StampBlock(b), &err)) << err;
        if (std::find(stamped.begin(), stamped.end(), 4095u) == stamped.end()) {
            EXPECT_TRUE(prog.Host().Image().AddPart(4095, std::vector<uint8_t>(kBlockBytes, 0xFF), &err)) << err;
        }
    }
    const sim::JobRecord& Run()
    {
        driver.reset();   // one module at a time: the last job's ends first
        driver.reset(new sim::JobDriver(prog));
        EXPECT_TRUE(driver->Ready()) << driver->Error();
        sim::JobPlan plan;
        plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
        plan.per_window = 256;
        return driver->Run(plan);
    }
    sim::NandChip& Chip(unsigned host) { return *prog.Chip(host); }
    sim::Programmer prog;
    std::unique_ptr<sim::JobDriver> driver;
};

// "Datalight FlashFX Pro 3.0": host socket 4 without bad blocks, host socket
// 3 with 5 and 4095, host socket 2 with block 0 bad (marked in spare words 0
// and 2, as the scheme's mark map asks).
TEST(FfsJobs, FlashFx30HeaderPairsAndReplacement)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(76);
    cfg.factory_mark_words = {0, 2};
    cfg.sockets[2].factory_bad = {5, 4095};   // host socket 3
    cfg.sockets[1].factory_bad = {0};         // host socket 2
    Job job(cfg, {5});
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text << " " << r.fatal_file << ":" << r.fatal_line << " "
                          << r.fatal_step;
    EXPECT_TRUE(LoggedLine(r, "Block 0 is bad on Skt2"));

    const std::map<uint32_t, uint32_t> none = {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}};
    const std::map<uint32_t, uint32_t> bad = {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x80000005}};
    struct Want {
        unsigned host;
        uint32_t copy0;
        const std::map<uint32_t, uint32_t>* map;
    } wants[] = {{4, 4094, &none}, {3, 4093, &bad}, {1, 4094, &none}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.host);
        sim::NandChip& chip = job.Chip(w.host);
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
    EXPECT_TRUE(BlockOf(job.Chip(3), 4092) == StampBlock(5));
    EXPECT_TRUE(BlockOf(job.Chip(4), 5) == StampBlock(5));
    EXPECT_FALSE(r.sockets[1].active);
    EXPECT_TRUE(r.sockets[0].active);
    EXPECT_TRUE(r.sockets[2].active);
}

const std::map<uint32_t, uint32_t> kPairOnTop = {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}};

// "Datalight FlashFX Pro 4.1" with its defaults: the header copies carry
// the status byte and sector 0's code twice (bus bytes 6..15 of the spare).
TEST(FfsJobs, FlashFx41HeaderSpare)
{
    Job job(SchemeJobConfig(210));
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);
    std::vector<uint8_t> want =
        Swapped(Ffx3Logical(kPageBytes, kMainBytes, 0, 0x80000FA0u, 0x8011, 0x8060, kPairOnTop));
    const uint8_t spare[10] = {0xFF, 0x0F, 0xFF, 0xFC, 0xFF, 0xF3, 0xFF, 0xFC, 0xFF, 0xF3};
    std::copy(spare, spare + 10, want.begin() + kMainBytes + 6);
    for (unsigned n = 1; n <= 4; n++)
        EXPECT_EQ(PageOf(job.Chip(n), 4094, 0), want) << n;
}

// "FlashFX Pro 3.0 with MarvelECC", block 4094 bad on host socket 2: the
// pair on 4092/4093, the six-byte codes at spare 40..63.
TEST(FfsJobs, FlashFx30MarvelEccTopWalk)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(142);
    cfg.factory_mark_words = {0, 2};
    cfg.sockets[1].factory_bad = {4094};
    Job job(cfg);
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);
    std::vector<uint8_t> want =
        Swapped(Ffx3Logical(kPageBytes, kMainBytes, 1, 0x80000FA0u, 0x8011, 0x8060,
                            {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFE}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF}}));
    for (size_t m = 0; m < 4; m++) {
        uint8_t e[6];
        ECC_Monahans_6BYTE(want.data() + 512 * m, e, 2);
        const uint8_t placed[6] = {e[1], e[0], e[3], e[2], e[5], e[4]};
        std::copy(placed, placed + 6, want.begin() + kMainBytes + 40 + 6 * m);
    }
    EXPECT_EQ(PageOf(job.Chip(2), 4093, 0), want);
    EXPECT_EQ(PageOf(job.Chip(2), 4095, 0), std::vector<uint8_t>(kPageBytes, 0xFF));
}

// "TI X-Loader and FFX3.0" with its defaults: bad blocks 52 and 60 fit the
// paddings (loader 2's block 60 on 61); 50 and 51 are two bad blocks for
// loader 1's single padding block, so that socket sits out.
TEST(FfsJobs, TiXLoaderPaddings)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(141, {{"BB: max allowed", 80}});
    cfg.factory_mark_words = {0, 2};
    cfg.sockets[3].factory_bad = {52, 60};   // host socket 4
    cfg.sockets[2].factory_bad = {50, 51};   // host socket 3
    Job job(cfg, {60});
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(
        LoggedLine(r, "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT3 \n"));
    EXPECT_FALSE(r.sockets[2].active);
    EXPECT_TRUE(r.sockets[3].active);
    EXPECT_TRUE(BlockOf(job.Chip(4), 61) == StampBlock(60));
    EXPECT_TRUE(BlockOf(job.Chip(1), 60) == StampBlock(60));
    EXPECT_EQ(PageOf(job.Chip(4), 4094, 0),
              Swapped(Ffx3Logical(kPageBytes, kMainBytes, 0, 0x00000EFFu, 0x8000, 0x805C, kPairOnTop)));
    EXPECT_EQ(Find(r.sockets[3], 52), nullptr);   // padding is never programmed
}

// "Datalight FlashFX Pro 3.3": header on 4094 without bad blocks; with 7 and
// 4095 bad it goes to 4093 and block 7 to 4092.
TEST(FfsJobs, FlashFx33Header)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(206);
    cfg.sockets[2].factory_bad = {7, 4095};   // host socket 3
    Job job(cfg, {7, 4094});
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);
    const std::vector<uint8_t> image = StampPage(4094, 0);
    EXPECT_EQ(PageOf(job.Chip(4), 4094, 0),
              HeaderPage(DbbmMain(98, 4095, 0xE6BB86B6u, {{0, 0x10000FFFu}, {1, 0x10000FFEu}}), image));
    EXPECT_EQ(
        PageOf(job.Chip(3), 4093, 0),
        HeaderPage(DbbmMain(98, 4094, 0x9825CBDDu, {{0, 4095}, {1, 0x10000FFEu}, {2, 0x10000FFDu}, {3, 7}}), image));
    EXPECT_EQ(PageOf(job.Chip(3), 4093, 1), StampPage(4094, 1));
    EXPECT_TRUE(BlockOf(job.Chip(3), 4092) == StampBlock(7));
}

// "Datalight FlashFX Tera": "ECC store from" is required; the job stops at
// set-up without it.
TEST(FfsJobs, FlashFxTeraNeedsItsEccPosition)
{
    Job job(SchemeJobConfig(263));
    const sim::JobRecord& r = job.Run();
    EXPECT_TRUE(r.fatal);
    EXPECT_EQ(r.fatal_code, 545u);
    EXPECT_EQ(r.fatal_text, "<<ECC store from>> missed, check Database !!!");
    for (unsigned n = 1; n <= 4; n++)
        EXPECT_EQ(r.sockets[n - 1].pages_programmed, 0u) << n;
}

// The status byte 0x0F of the 3.3 header spare (208, 263) is logical spare
// byte 1, the low byte of spare word 0 on this 16-bit part, where the engine
// looks for a bad-block mark in the image: these jobs run with that check
// off, as a user sets it.
sim::ProgrammerConfig DbbmSpareConfig(uint32_t id, std::map<std::string, uint32_t> features = {})
{
    features["Check BB Marker In DataFile"] = 0;
    return SchemeJobConfig(id, std::move(features));
}

// "FlashFX Pro 3.3 with BCM5892": the 3.3 header with the tag, the status
// and the codes in its spare; host socket 3 with 7 and 4095 bad.
TEST(FfsJobs, FlashFx33Bcm5892HeaderSpare)
{
    sim::ProgrammerConfig cfg = DbbmSpareConfig(208);
    cfg.sockets[2].factory_bad = {7, 4095};   // host socket 3
    Job job(cfg, {7, 4094});
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);
    const std::vector<uint8_t> image = StampPage(4094, 0);
    const std::vector<uint8_t> plain =
        Bcm5892Page(HeaderPage(DbbmMain(98, 4095, 0xE6BB86B6u, {{0, 0x10000FFFu}, {1, 0x10000FFEu}}), image), 32);
    for (unsigned n : {1u, 2u, 4u})
        EXPECT_EQ(PageOf(job.Chip(n), 4094, 0), plain) << n;
    EXPECT_EQ(
        PageOf(job.Chip(3), 4093, 0),
        Bcm5892Page(
            HeaderPage(DbbmMain(98, 4094, 0x9825CBDDu, {{0, 4095}, {1, 0x10000FFEu}, {2, 0x10000FFDu}, {3, 7}}), image),
            32));
    // Bus bytes 2048..2053 of the plain header: status, tag, in 16-bit units.
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + kMainBytes, plain.begin() + kMainBytes + 6),
              (std::vector<uint8_t>{0x0F, 0xFF, 0x64, 0x42, 0x12, 0xD9}));
    EXPECT_EQ(PageOf(job.Chip(3), 4093, 1), StampPage(4094, 1));
    EXPECT_TRUE(BlockOf(job.Chip(3), 4092) == StampBlock(7));
}

// "Datalight FlashFX Tera" with "ECC store from" 32: the header on the last
// image block, on block 4094 (the second-highest good block).
TEST(FfsJobs, FlashFxTeraHeaderSpare)
{
    Job job(DbbmSpareConfig(263, {{"ECC store from", 32}}), {4095});
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text;
    EXPECT_EQ(r.first_failure, 0);
    const std::vector<uint8_t> want = TeraPage(
        HeaderPage(DbbmMain(82, 4095, 0xDFC13806u, {{0, 0x10000FFFu}, {1, 0x10000FFEu}}), StampPage(4095, 0)), 32);
    EXPECT_EQ(std::vector<uint8_t>(want.begin() + kMainBytes, want.begin() + kMainBytes + 6),
              (std::vector<uint8_t>{0x0F, 0xFF, 0x64, 0x42, 0x12, 0xD9}));
    for (unsigned n = 1; n <= 4; n++) {
        EXPECT_EQ(PageOf(job.Chip(n), 4094, 0), want) << n;
        EXPECT_EQ(PageOf(job.Chip(n), 4094, 1), StampPage(4095, 1)) << n;
        EXPECT_EQ(PageOf(job.Chip(n), 4095, 0), std::vector<uint8_t>(kPageBytes, 0xFF)) << n;
    }
}

// Without either setting the engine finds the status byte where it looks for
// a mark in the image and stops the job at the header page.
TEST(FfsJobs, DbbmStatusByteStopsAJobWithTheDefaultChecks)
{
    struct Case {
        uint32_t id;
        uint32_t header_image_block;
    } cases[] = {{208, 4094}, {263, 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Job job(SchemeJobConfig(c.id, {{"ECC store from", 32}}), {c.header_image_block});
        const sim::JobRecord& r = job.Run();
        EXPECT_TRUE(r.fatal);
        EXPECT_EQ(r.fatal_code, 553u);
        EXPECT_TRUE(LoggedLine(r, "Datafile has invalid bad block mark: blk=" + std::to_string(c.header_image_block) +
                                  ", page=0\n"));
        for (unsigned n = 1; n <= 4; n++)
            EXPECT_EQ(PageOf(job.Chip(n), 4094, 0), std::vector<uint8_t>(kPageBytes, 0xFF)) << n;
    }
}

// The two settings that let the Tera header's status byte through, and what
// a second job on the programmed parts reads: with the image check off the
// status byte reads as a mark at the next scan, so the header block counts as
// bad and the header moves down; "BB: mark mask" 0xFF00 looks at the low
// byte of spare word 0 alone (logical spare byte 0, FF), in the image and on
// the part, so the header block stays good.
TEST(FfsJobs, FlashFxTeraStatusByteAndTheNextScan)
{
    struct Case {
        const char* what;
        std::map<std::string, uint32_t> features;
        const char* scan_next;   // the next power-up's bad-block line, after "Skt%u"
        uint32_t header_next;
    } cases[] = {
        {"image check off", {{"Check BB Marker In DataFile", 0}}, " bad blocks= < 1> 4094,", 4093},
        {"mark mask FF00", {{"BB: mark mask", 0xFF00}}, " bad blocks= < 0>", 4094},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, uint32_t> f = c.features;
        f["ECC store from"] = 32;
        Job job(SchemeJobConfig(263, f), {4095});
        const sim::JobRecord& first = job.Run();
        ASSERT_FALSE(first.fatal) << first.fatal_code << " " << first.fatal_text;
        EXPECT_EQ(first.first_failure, 0);
        EXPECT_TRUE(first.sockets[0].bad_blocks.empty());
        std::vector<uint8_t> header = PageOf(job.Chip(1), 4094, 0);
        EXPECT_EQ(header[kMainBytes], 0x0F);   // the status byte, high byte of spare word 0
        const sim::JobRecord& next = job.Run();
        ASSERT_FALSE(next.fatal) << next.fatal_code << " " << next.fatal_text;
        EXPECT_EQ(next.first_failure, 0);
        for (unsigned n = 1; n <= 4; n++) {
            EXPECT_TRUE(LoggedLine(next, "Skt" + std::to_string(n) + c.scan_next)) << n;
            const sim::Placement* h = Find(next.sockets[n - 1], 4095);
            ASSERT_NE(h, nullptr) << n;
            EXPECT_EQ(h->device_block, c.header_next) << n;
        }
        if (c.header_next != 4094) {
            EXPECT_EQ(PageOf(job.Chip(1), c.header_next, 0)[kMainBytes], 0x0F);
        }
    }
}

// "FlashFX Pro 4.1 with OMAP": header spare byte 3 (bus byte 2) cleared;
// blocks from 4 on are written under the part's own ECC, so only their main
// area is verified.
TEST(FfsJobs, FlashFx41OmapHeaderSpareAndMainOnlyVerify)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(212);
    Job job(cfg, {4});
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text << " " << r.fatal_file << ":" << r.fatal_line << " "
                          << r.fatal_step;
    EXPECT_EQ(r.first_failure, 0);
    std::vector<uint8_t> logical =
        Ffx3Logical(kPageBytes, kMainBytes, 0, 0x80000FA0u, 0x8011, 0x8060, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}});
    logical[kMainBytes + 3] = 0x00;
    for (unsigned n = 1; n <= 4; n++)
        EXPECT_EQ(PageOf(job.Chip(n), 4094, 0), Swapped(logical)) << n;
}

// A Skip_MX31 record block: eight pages of a pattern without bad-block
// marks, the signature, every entry unused but entry 0, which names image
// block 30.
std::vector<uint8_t> Mx31Record()
{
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
    putLe32(rec.data(), 100, 1);
    putLe32(rec.data(), 104, 30);
    return rec;
}

// "Skip_MX31" here (2112-byte pages): the record at image block 4092 of a
// sparse image; host socket 1 with blocks 15 and 4095 bad.
TEST(FfsJobs, SkipMx31RecordOnTheTopBlocks)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(134, {{"BB: max allowed", 20}});
    cfg.sockets[0].factory_bad = {15, 4095};
    cfg.host.work_space_bytes = 84480;
    const std::vector<uint8_t> rec = Mx31Record();
    Job job(cfg, {30});
    std::string err;
    ASSERT_TRUE(job.prog.Host().Image().AddPart(4092, rec, &err)) << err;
    const sim::JobRecord& r = job.Run();
    ASSERT_FALSE(r.fatal) << r.fatal_code << " " << r.fatal_text << " " << r.fatal_file << ":" << r.fatal_line << " "
                          << r.fatal_step;
    EXPECT_EQ(r.first_failure, 0);

    sim::NandChip& chip = job.Chip(1);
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

// "Skip_MX31": a host that hands back less of the record block than asked
// ends the job at set-up; nothing is programmed.
TEST(FfsJobs, SkipMx31ShortRecordRead)
{
    sim::ProgrammerConfig cfg = SchemeJobConfig(134, {{"BB: max allowed", 20}});
    cfg.host.work_space_bytes = 84480;
    cfg.host.image_read_short_at = 0;
    Job job(cfg);
    std::string err;
    ASSERT_TRUE(job.prog.Host().Image().AddPart(4092, Mx31Record(), &err)) << err;
    const sim::JobRecord& r = job.Run();
    EXPECT_TRUE(r.fatal);
    EXPECT_EQ(r.fatal_code, 553u);
    EXPECT_EQ(r.fatal_text, "Skip_MX31: the image's record block cannot be read");
    for (unsigned n = 1; n <= 4; n++)
        EXPECT_EQ(r.sockets[n - 1].pages_programmed, 0u) << n;
}

}   // namespace
