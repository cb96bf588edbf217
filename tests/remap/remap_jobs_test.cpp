// Reserved-area schemes in real jobs on four simulated sockets with
// different bad blocks: what each part holds after program and verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeJobs.h"

namespace {

using namespace jobs;

std::vector<uint8_t> Head(const std::vector<uint8_t>& v, size_t n)
{
    return std::vector<uint8_t>(v.begin(), v.begin() + n);
}

TEST(RemapJobs, MonahansBbmRelocatesEverySocketsBadBlocks)
{
    const uint32_t kBlocks = 8;
    // Host sockets 1..4.
    JobRig rig(SchemeJobConfig(0x6C, {{"MON: Number of Reserved blocks", 16}}, {{5, 4095}, {3}, {}, {6, 4094}}));
    ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(kBlocks)));
    ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, kBlocks, 4}}));
    EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, kBlocks, 4}}));
    EXPECT_TRUE(rig.Host().FailReports().empty());

    // Host socket 1: 5 takes 4094 (4095 is bad, its entry 0xFFFF). Stream
    // 4E 52 02 00 05 00 FE 0F FF 0F FF FF, pairs exchanged on the bus.
    EXPECT_EQ(Head(PageOf(rig.Chip(1), 0, 63), 12),
              (std::vector<uint8_t>{0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x0F, 0xFE, 0x0F, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(BlockOf(rig.Chip(1), 4094) == StampBlock(5));
    // Host socket 2: 3 takes 4095.
    EXPECT_EQ(Head(PageOf(rig.Chip(2), 0, 63), 8),
              (std::vector<uint8_t>{0x52, 0x4E, 0x00, 0x01, 0x00, 0x03, 0x0F, 0xFF}));
    EXPECT_TRUE(BlockOf(rig.Chip(2), 4095) == StampBlock(3));
    // Host socket 3: no bad blocks, 0xFF up to byte 4R + 4 = 68.
    std::vector<uint8_t> clean(68, 0xFF);
    clean[0] = 0x52;
    clean[1] = 0x4E;
    clean[2] = 0x00;
    clean[3] = 0x00;
    EXPECT_EQ(Head(PageOf(rig.Chip(3), 0, 63), 68), clean);
    // Host socket 4: 6 takes 4095; 4094, bad inside the reserve, uses up 4093.
    EXPECT_EQ(Head(PageOf(rig.Chip(4), 0, 63), 12),
              (std::vector<uint8_t>{0x52, 0x4E, 0x00, 0x02, 0x00, 0x06, 0x0F, 0xFF, 0x0F, 0xFE, 0xFF, 0xFF}));
    EXPECT_TRUE(BlockOf(rig.Chip(4), 4095) == StampBlock(6));
    // Past the table the page is the image's own.
    std::vector<uint8_t> image = StampPage(0, 63);
    std::vector<uint8_t> page = PageOf(rig.Chip(3), 0, 63);
    EXPECT_TRUE(std::equal(page.begin() + 68, page.end(), image.begin() + 68));
    for (unsigned skt = 1; skt <= 4; skt++)
        EXPECT_TRUE(BlockOf(rig.Chip(skt), 1) == StampBlock(1)) << skt;
}

TEST(RemapJobs, RbaLge25ShiftsTheImageAndWritesTheTableOnBlockZero)
{
    // Host socket 1: device block 10 (image block 9) bad and 4095 bad.
    JobRig rig(SchemeJobConfig(0x10F, {}, {{10, 4095}, {}, {3}, {}}));
    ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(12)));
    ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 12, 4}, {1976, 1, 1}}));
    EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 12, 4}, {1976, 1, 1}}));
    EXPECT_TRUE(rig.Host().FailReports().empty());

    // Socket 2: no bad blocks, next free 4095.
    EXPECT_EQ(Head(PageOf(rig.Chip(2), 0, 0), 12),
              (std::vector<uint8_t>{0xA7, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x0F, 0, 0}));
    // Socket 1: 10 takes 4094 (4095 passed over): count 2, next free 4093.
    EXPECT_EQ(
        Head(PageOf(rig.Chip(1), 0, 0), 20),
        (std::vector<uint8_t>{0xA7, 0xA5, 0x92, 0x81, 2, 0, 0, 0, 0xFD, 0x0F, 0, 0, 10, 0, 0, 0, 0xFE, 0x0F, 0, 0}));
    EXPECT_TRUE(BlockOf(rig.Chip(1), 4094) == StampBlock(9));
    EXPECT_TRUE(BlockOf(rig.Chip(3), 4095) == StampBlock(2));
    for (unsigned skt = 1; skt <= 4; skt++) {
        SCOPED_TRACE(skt);
        EXPECT_TRUE(BlockOf(rig.Chip(skt), 6) == StampBlock(5));
        // The table block's other pages are not programmed.
        EXPECT_EQ(rig.Chip(skt).PageProgramCount(0, 1), 0u);
        EXPECT_EQ(rig.Chip(skt).PageProgramCount(0, 0), 1u);
    }
}

}   // namespace

namespace {

// "Lexmark RBA style" with the table read-back: a part that carries a list
// keeps its recorded bad blocks, factory marks added since are not looked
// at, a blank part is clean; after programming, a second power-up reads
// the lists back and verify finds every block where it was put.
TEST(RemapJobs, LexmarkListsComeBackAtTheNextPowerUp)
{
    struct Case {
        uint32_t mode;
        uint8_t entry[4];   // (5, 4095) in the mode's order
    } cases[] = {{0, {0x00, 0x05, 0x0F, 0xFF}}, {1, {0x05, 0x00, 0xFF, 0x0F}}, {2, {0xFF, 0x0F, 0x05, 0x00}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        sim::ProgrammerConfig cfg = SchemeJobConfig(0xDE,
                                                    {{"Lex: Manufactory ID", 0xAD},
                                                     {"Lex: Device ID", 0xDC},
                                                     {"Lex: Number of Reserved blocks", 16},
                                                     {"Lex: Data Swap Mode", c.mode},
                                                     {"bad block detection", 1},
                                                     {"Check BB Marker In DataFile", 0}},
                                                    {});
        JobRig rig(cfg);
        // Host socket 1 carries a list that records block 5.
        std::vector<uint8_t> list(kPageBytes, 0xFF);
        std::copy(c.entry, c.entry + 4, list.begin() + 1024);
        rig.Chip(1).RestorePage(0, 63, list.data(), 1);
        ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(8)));
        ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 8, 4}}));
        EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 8, 4}}));
        // Block 5 of host socket 1 went to 4095.
        EXPECT_TRUE(BlockOf(rig.Chip(1), 4095) == StampBlock(5));
        EXPECT_EQ(rig.Chip(1).PageProgramCount(5, 0), 0u);
        std::vector<uint8_t> page = PageOf(rig.Chip(1), 0, 63);
        EXPECT_EQ(std::vector<uint8_t>(page.begin() + 1024, page.begin() + 1028),
                  std::vector<uint8_t>(c.entry, c.entry + 4));
        page = PageOf(rig.Chip(3), 0, 63);   // no entries: the window erased, then the image
        EXPECT_EQ(std::vector<uint8_t>(page.begin() + 1024, page.begin() + 1280), std::vector<uint8_t>(256, 0xFF));
        // The image's own bytes follow: its record "blk 0000 pg 63  " starts at byte 1280.
        EXPECT_EQ(std::string(page.begin() + 1280, page.begin() + 1296), "blk 0000 pg 63  ");

        rig.alg->PowerDown();
        // A factory mark added since on host socket 2 is not looked at.
        sim::BadBlockMark mark;
        mark.block = 3000;
        rig.Chip(2).ApplyFactoryMark(mark);
        ASSERT_EQ(rig.alg->PowerUp(), 0);
        EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 8, 4}}));
        EXPECT_TRUE(rig.Host().FailReports().empty());
        EXPECT_TRUE(rig.LogHas("Skt1 bad blocks= < 1> 5,"));
        // Both power-ups found host socket 2 clean.
        const auto& log = rig.Host().EventLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Skt2 bad blocks= < 0>")), 2);
    }
}

}   // namespace

namespace {

// "HYUNDAI" on the built-in device: pool 4015..4093, tables on 4094, 4095.
TEST(RemapJobs, HyundaiTablesOnTheLastTwoBlocks)
{
    JobRig rig(SchemeJobConfig(0xDA, {}, {{5, 6, 4093}, {}, {7}, {}}));
    ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(8)));
    ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 8, 4}, {4094, 2, 2}}));
    EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 8, 4}, {4094, 2, 2}}));
    EXPECT_TRUE(rig.Host().FailReports().empty());
    for (uint32_t blk : {4094u, 4095u}) {
        SCOPED_TRACE(blk);
        // 5 takes 4092, 6 takes 4091 (4093 passed over): count 3.
        EXPECT_EQ(Head(PageOf(rig.Chip(1), blk, 0), 16),
                  (std::vector<uint8_t>{0x81, 0x7E, 0x03, 0x00, 0x05, 0x00, 0xFC, 0x0F, 0x06, 0x00, 0xFB, 0x0F, 0xFD,
                                        0x0F, 0x00, 0x00}));
        EXPECT_EQ(Head(PageOf(rig.Chip(3), blk, 0), 12),
                  (std::vector<uint8_t>{0x81, 0x7E, 0x01, 0x00, 0x07, 0x00, 0xFD, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(Head(PageOf(rig.Chip(2), blk, 0), 6), (std::vector<uint8_t>{0x81, 0x7E, 0x00, 0x00, 0xFF, 0xFF}));
        // Page 1 of a table block is the image's: past the file, erased.
        EXPECT_TRUE(PageOf(rig.Chip(2), blk, 1) == std::vector<uint8_t>(kPageBytes, 0xFF));
    }
    EXPECT_TRUE(BlockOf(rig.Chip(1), 4092) == StampBlock(5));
    EXPECT_TRUE(BlockOf(rig.Chip(1), 4091) == StampBlock(6));
    EXPECT_TRUE(BlockOf(rig.Chip(3), 4093) == StampBlock(7));
}

// "ADI With HiFFS System", R 20 and two map copies: the reserved area
// 4074..4095 with the copies at its bottom.
TEST(RemapJobs, HiffsMapCopiesAtTheBottomOfTheReservedArea)
{
    JobRig rig(SchemeJobConfig(0xA3, {{"HiFFS Version", 2}, {"BootCode SizeBlock", 5}, {"BB: max allowed", 20}},
                               {{}, {12}, {4074}, {}}));
    ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(16)));
    ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 16, 4}, {4074, 2, 2}}));
    EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 16, 4}, {4074, 2, 2}}));
    EXPECT_TRUE(rig.Host().FailReports().empty());
    // Host socket 1: no bad blocks; the checksums of the two copies.
    for (uint32_t copy = 0; copy < 2; copy++) {
        std::vector<uint8_t> page = PageOf(rig.Chip(1), 4074 + copy, 0);
        EXPECT_EQ(std::vector<uint8_t>(page.begin() + 508, page.begin() + 512),
                  (std::vector<uint8_t>{static_cast<uint8_t>(0x90 + copy), 0xC6, 0xB3, 0x73}));
    }
    // Host socket 2: 12 takes the top of the reserved area.
    EXPECT_TRUE(BlockOf(rig.Chip(2), 4095) == StampBlock(12));
    // Host socket 3: 4074 is bad, so its copies are on 4075 and 4076.
    EXPECT_EQ(Head(PageOf(rig.Chip(3), 4075, 0), 4), (std::vector<uint8_t>{0x0E, 0xC7, 0xB3, 0x5D}));
    EXPECT_EQ(Head(PageOf(rig.Chip(3), 4076, 0), 4), (std::vector<uint8_t>{0x0E, 0xC7, 0xB3, 0x5D}));
}

// "Motorola NAND" with the high byte of spare word 0 as the mark: the table
// blocks carry their markers, and a second scan finds them good.
TEST(RemapJobs, MotorolaTablesAreFoundGoodOnARescan)
{
    JobRig rig(SchemeJobConfig(0xAE,
                               {{"BB: max allowed", 20},
                                {"Special BB Mark Valid", 1},
                                {"Bad Block Marker Offset", 0},
                                {"Bad Block Mark Masks", 2}},
                               {{5}, {}, {4095}, {}}));
    ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(8)));
    // T = 4096 - 20: tables at image blocks 4071..4075.
    ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 8, 4}, {4071, 5, 5}}));
    EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 8, 4}, {4071, 5, 5}}));
    EXPECT_TRUE(rig.Host().FailReports().empty());
    // Host socket 1: 5 takes the pool's first block, D - R - 5 = 4071.
    EXPECT_TRUE(BlockOf(rig.Chip(1), 4071) == StampBlock(5));
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (uint32_t k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> a = PageOf(rig.Chip(1), 4095 - k, 0);
        EXPECT_EQ(std::string(a.end() - 4, a.end()), markers[k]);
        EXPECT_EQ(a[2048 + 1], 0x00);
        // Host socket 3: 4095 is bad, its tables one block lower.
        std::vector<uint8_t> c = PageOf(rig.Chip(3), 4094 - k, 0);
        EXPECT_EQ(std::string(c.end() - 4, c.end()), markers[k]);
    }
    rig.alg->PowerDown();
    ASSERT_EQ(rig.alg->PowerUp(), 0);
    EXPECT_TRUE(RunRanges(rig, Op::Verify, {{0, 8, 4}}));
    EXPECT_TRUE(rig.Host().FailReports().empty());
    const auto& log = rig.Host().EventLog();
    // Both scans find the factory bad blocks only; the table blocks stay good.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Skt1 bad blocks= < 1> 5,")), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Skt3 bad blocks= < 1> 4095,")), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Skt4 bad blocks= < 0>")), 2);
}

}   // namespace

namespace {

// "Monahans with InternalECC V2" (blocks from "OMAP ECC Block Cnt" on use
// the on-chip ECC) and "Monahans with InternalECC" (every block does): a
// spare bit error on an on-chip-ECC block is not counted by verify; on a
// block without it, it is.
TEST(RemapJobs, SpareErrorsCountOnlyWithoutTheOnChipEcc)
{
    struct Case {
        uint32_t id;
        uint32_t block;
        bool fails;
    } cases[] = {{0xE9, 0, true}, {0xE9, 1, false}, {0xE6, 0, false}, {0xE6, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " block " + std::to_string(c.block));
        JobRig rig(SchemeJobConfig(c.id, {{"MON: Number of Reserved blocks", 16}}, {{}, {4}, {}, {}}));
        ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(4)));
        ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 4, 4}}));
        ASSERT_TRUE(RunRanges(rig, Op::Verify, {{0, 4, 4}}));
        // One spare bit of page 1 on host socket 3.
        std::vector<uint8_t> page = PageOf(rig.Chip(3), c.block, 1);
        page[kMainBytes + 10] ^= 0x01;
        rig.Chip(3).RestorePage(c.block, 1, page.data(), 1);
        EXPECT_EQ(RunWindows(rig, Op::Verify, 0, 4, 4) != 0 || !rig.Host().FailReports().empty(), c.fails);
    }
}

}   // namespace

namespace {

// "Lexmark RBA style" with "No Error Bits Area": one bit error in the area
// fails verify; outside it the job's allowance counts.
TEST(RemapJobs, LexmarkNoErrorBitsArea)
{
    for (uint32_t block : {2u, 3u}) {
        SCOPED_TRACE(block);
        JobRig rig(SchemeJobConfig(0xDE,
                                   {{"Lex: Manufactory ID", 0xAD},
                                    {"Lex: Device ID", 0xDC},
                                    {"Lex: Number of Reserved blocks", 16},
                                    {"No Error Bits Area: Start Block", 2},
                                    {"No Error Bits Area: Num Blocks", 1},
                                    {"Error bits allowed in one page", 2},
                                    {"Check BB Marker In DataFile", 0}},
                                   {}));
        ASSERT_TRUE(LoadAndPowerUp(rig, StampedImage(4)));
        ASSERT_TRUE(RunRanges(rig, Op::Program, {{0, 4, 4}}));
        ASSERT_TRUE(RunRanges(rig, Op::Verify, {{0, 4, 4}}));
        std::vector<uint8_t> page = PageOf(rig.Chip(2), block, 5);
        page[100] ^= 0x10;
        rig.Chip(2).RestorePage(block, 5, page.data(), 1);
        bool failed = RunWindows(rig, Op::Verify, 0, 4, 4) != 0 || !rig.Host().FailReports().empty();
        EXPECT_EQ(failed, block == 2);
    }
}

}   // namespace
