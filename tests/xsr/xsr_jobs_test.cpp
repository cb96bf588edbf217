// The XSR reserved-area schemes in real jobs on four simulated sockets: what
// every socket's part holds after a program job, page by page, against pages
// put together by hand from their layout.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EccGen.h"
#include "SchemeJobs.h"
#include "XsrPages.h"

namespace {

using namespace jobs;
using namespace xsrpages;

// Initialize, power-up, program then verify each range one block a window.
void RunJob(JobRig& rig, const std::vector<uint8_t>& image, const std::vector<Range>& ranges)
{
    // A failed ASSERT returns from RunJob only, so the calling test still goes on to its page
    // checks. Verify runs over the same ranges as Program, which means the scheme has to rebuild
    // the same pages a second time.
    ASSERT_TRUE(LoadAndPowerUp(rig, image));
    ASSERT_TRUE(RunRanges(rig, Op::Program, ranges));
    ASSERT_TRUE(RunRanges(rig, Op::Verify, ranges));
}

// Checks first_page up to the last page of the block, so 0 covers the whole block and 2 skips the
// header and map pages. It stops at the first page that differs.
void ExpectErasedFrom(sim::NandChip& chip, uint32_t block, uint32_t first_page)
{
    for (uint32_t p = first_page; p < kPages; p++)
        ASSERT_TRUE(PageOf(chip, block, p) == Erased(kPageBytes)) << "block " << block << " page " << p;
}

// EccGen3 leaves its result in ecc_gen, which the next call overwrites, so the three bytes are
// copied out at once. LargePage calls below need the codes of several sectors side by side.
Bytes Code(const Bytes& sector)
{
    EccGen3(sector.data(), true);
    return Bytes(ecc_gen, ecc_gen + 3);
}

// The spare piece of a sector with its code: FE at byte 5, the code at 8..10 and FF everywhere
// else.
Bytes Coded(const Bytes& sector) { return WithCode(LargeSpare(), Code(sector).data()); }

// The RBA area is blocks 4000..4095 and ends at the device's last block. Replacements in the maps
// are stored relative to 4000, and a bad block below 100 belongs to the locked map, one from 100
// up to the unlocked map.
const std::map<std::string, uint32_t> kAreas = {{"RBA area: Start block", 4000},
                                                {"RBA area: Number of blocks", 96},
                                                {"UBA area: Start block", 0},
                                                {"Unlocked area: Start block", 100}};

// The first map is taken by value, so kAreas itself stays unchanged; where both maps hold a key,
// the value from b wins.
std::map<std::string, uint32_t> With(std::map<std::string, uint32_t> a, const std::map<std::string, uint32_t>& b)
{
    for (const auto& kv : b)
        a[kv.first] = kv.second;
    return a;
}

typedef std::vector<std::pair<uint16_t, uint16_t>> Entries;

// ---------------------------------------------------------------------------
// "Samsung GBBM2": three pool-control blocks per socket.

struct Gbbm2Socket {
    // The device blocks where one socket's pool and image blocks 50 and 200 are expected, with the
    // map entries that must say so. The unlocked header names second_upcb as its partner, while
    // the locked header names its own block.
    uint32_t first_upcb, second_upcb, lpcb;
    uint32_t dev50, dev200;
    Entries unlocked, locked;
};

TEST(XsrJobs, Gbbm2PoolBlocksMapsAndTranslationOnEverySocket)
{
    // On socket 1 block 4000 is bad, so the unlocked pool blocks move up to 4001 and 4002 and the
    // next free block, 4003, replaces 200 (entry 3). The locked side is filled from the top: 4095
    // is the pool block and 4094 replaces 50 (entry 94). On socket 2 the bad 4095 pushes the
    // locked pool block down to 4094.
    const std::vector<Gbbm2Socket> kSockets = {
        {4001, 4002, 4095, 4094, 4003, {{200, 3}}, {{50, 94}}},   // host socket 1: bad 50, 200, 4000
        {4000, 4001, 4094, 50, 200, {}, {}},                      // host socket 2: bad 4095
        {4000, 4001, 4095, 50, 200, {}, {}},
        {4000, 4001, 4095, 50, 200, {}, {}},
    };
    // 201 blocks reach just to block 200, the highest data block programmed, so the image holds no
    // data of its own for the pool blocks.
    const std::vector<uint8_t> image = StampedImage(201);
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "host flag 8 true" : "host flag 8 false: every word exchanged");
        sim::ProgrammerConfig cfg = SchemeJobConfig(
            33, With(kAreas, {{"OS: Start block", 0}, {"OS: Number of blocks", 0}}), {{50, 200, 4000}, {4095}});
        cfg.host.word_order_flag = flag;
        JobRig rig(cfg);
        // The range of three blocks from 4000 covers the pool: image blocks 4000, 4001 and 4002
        // land on first_upcb, second_upcb and lpcb of each socket, wherever its bad blocks put
        // them.
        RunJob(rig, image, {{50, 1}, {200, 1}, {4000, 3}});
        // Only pages the scheme builds go through this exchange. The stamped data blocks below are
        // compared as they are under both flag values.
        auto host = [&](const Bytes& b) { return flag ? b : Swapped(b); };
        for (unsigned skt = 1; skt <= 4; skt++) {
            SCOPED_TRACE("host socket " + std::to_string(skt));
            const Gbbm2Socket& e = kSockets[skt - 1];
            sim::NandChip& chip = rig.Chip(skt);
            EXPECT_TRUE(BlockOf(chip, e.dev50) == StampBlock(50));
            EXPECT_TRUE(BlockOf(chip, e.dev200) == StampBlock(200));
            Bytes ulock = Header("ULOCKPCH", e.second_upcb);
            // Sectors 2 and 3 of a header page hold nothing, so their spare pieces stay fully
            // erased, without the FE byte. On the map page all four sectors are in use, and all
            // four pieces carry it.
            EXPECT_TRUE(PageOf(chip, e.first_upcb, 0) ==
                        host(LargePage(ulock, ulock, Erased(512), Erased(512), LargeSpare(), LargeSpare(), Erased(16),
                                       Erased(16))));
            Bytes umap = Map(e.unlocked);
            EXPECT_TRUE(PageOf(chip, e.first_upcb, 1) ==
                        host(LargePage(umap, umap, EmptyMap(), EmptyMap(), LargeSpare(), LargeSpare(), LargeSpare(),
                                       LargeSpare())));
            // The LPCB's sectors 2 and 3 are the image's own page 0 (erased here).
            Bytes lock = Header("LOCKPCHD", e.lpcb);
            EXPECT_TRUE(PageOf(chip, e.lpcb, 0) == host(LargePage(lock, lock, Erased(512), Erased(512), LargeSpare(),
                                                                  LargeSpare(), Erased(16), Erased(16))));
            Bytes lmap = Map(e.locked);
            EXPECT_TRUE(PageOf(chip, e.lpcb, 1) == host(LargePage(lmap, lmap, EmptyMap(), EmptyMap(), LargeSpare(),
                                                                  LargeSpare(), LargeSpare(), LargeSpare())));
            // After the header and map pages the rest of the block must be blank, and the second
            // unlocked pool block is named as partner but must not be written at all.
            ExpectErasedFrom(chip, e.first_upcb, 2);
            ExpectErasedFrom(chip, e.second_upcb, 0);
            ExpectErasedFrom(chip, e.lpcb, 2);
        }
        if (flag) {
            // The same pages, byte by byte as the target reads them.
            const uint8_t kHead[20] = {0x55, 0x4C, 0x4F, 0x43, 0x4B, 0x50, 0x43, 0x48, 0x01, 0x00,
                                       0xA2, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
            const uint8_t kSpare[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
            Bytes p = PageOf(rig.Chip(1), 4001, 0);
            EXPECT_TRUE(Slice(p, 0, 20) == Bytes(kHead, kHead + 20));
            EXPECT_TRUE(Slice(p, kMainBytes, 8) == Bytes(kSpare, kSpare + 8));
            // These literals check the page helpers too, as they don't pass through Map. C8 00 03
            // 00 is block 200 replaced by 4000 + 3, and 32 00 5E 00 is block 50 replaced by 4000 +
            // 94.
            const uint8_t kUnlocked[8] = {0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x03, 0x00};
            const uint8_t kLocked[8] = {0xFE, 0xFC, 0x01, 0x00, 0x32, 0x00, 0x5E, 0x00};
            EXPECT_TRUE(Slice(PageOf(rig.Chip(1), 4001, 1), 0, 8) == Bytes(kUnlocked, kUnlocked + 8));
            EXPECT_TRUE(Slice(PageOf(rig.Chip(1), 4095, 1), 0, 8) == Bytes(kLocked, kLocked + 8));
        }
        EXPECT_TRUE(rig.Host().FailReports().empty());
    }
}

// ---------------------------------------------------------------------------
// The GBBM v2.2 set: six pool-control blocks per socket.

const std::map<std::string, uint32_t> kTwoPartitions = {
    {"NumOfPartEntry", 2},           {"Partition 1 ID", 0x11},    {"Partition 1 Attribute", 0x22},
    {"Partition 1 Start", 0},        {"Partition 1 Length", 100}, {"Partition 2 ID", 0x33},
    {"Partition 2 Attribute", 0x44}, {"Partition 2 Start", 100},  {"Partition 2 Length", 3900},
    {"EPIAID", 0x12345678},          {"EPIASize", 0x200}};

// The order of pool[] matters: the tests index it directly. pool[2] and pool[4] are the blocks
// that get pages, pool[3] and pool[5] their partners.
struct V22Socket {
    uint32_t pool[6];   // R0, R1, UPCB0, UPCB1, LPCB0, LPCB1
    uint32_t dev60, dev300;
    Entries unlocked, locked;
};

// On socket 1 both ends of the RBA area are bad. The four lower pool blocks start at 4001, so 4005
// is the first one free for block 300 (entry 5); the two upper ones start at 4094, which leaves
// 4092 for block 60 (entry 92).
const std::vector<V22Socket> kV22Sockets = {
    {{4001, 4002, 4003, 4004, 4094, 4093}, 4092, 4005, {{300, 5}}, {{60, 92}}},   // bad 60, 300, 4000, 4095
    {{4000, 4001, 4002, 4003, 4095, 4094}, 60, 300, {}, {}},
    {{4000, 4001, 4002, 4003, 4095, 4094}, 60, 300, {}, {}},
    {{4000, 4001, 4002, 4003, 4095, 4094}, 60, 300, {}, {}},
};

// Builds the partition sector: a 16-byte head, then four 32-bit little-endian values per entry. 16
// + 31 * 16 = 512, so 31 entries fill the sector exactly; there is no bounds check for more.
Bytes PartitionSector(uint32_t count, const std::vector<std::vector<uint32_t>>& entries)
{
    const uint8_t kHead[16] = {0x58, 0x53, 0x52, 0x50, 0x41, 0x52, 0x54, 0x49,
                               0x00, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes s = Erased(512);
    memcpy(s.data(), kHead, 16);
    // Only the low byte of the count is set here; the three bytes above it are already 0 from the
    // head, which is enough for counts up to 255.
    s[12] = static_cast<uint8_t>(count);
    size_t at = 16;
    for (const auto& e : entries)
        for (uint32_t v : e) {
            // The lowest byte goes first, so a length of 3900 (0xF3C) becomes 3C 0F 00 00.
            for (int i = 0; i < 4; i++)
                s[at + i] = static_cast<uint8_t>(v >> (8 * i));
            at += 4;
        }
    return s;
}

typedef std::map<std::pair<unsigned, uint32_t>, std::vector<uint8_t>> Dumps;   // (host socket, block)

// A v2.2 job on the device: the pages of every socket's data and pool
// blocks.
Dumps RunV22(uint32_t id, const std::map<std::string, uint32_t>& features, JobRig** keep = nullptr)
{
    // The image is built on the first call and shared by all later runs, so dumps of two schemes
    // can be compared directly.
    static std::vector<uint8_t> image = StampedImage(301);
    Dumps d;
    // One bad-block list is given, for socket 1. The other three sockets have none and must show
    // the plain, unshifted layout.
    sim::ProgrammerConfig cfg = SchemeJobConfig(id, With(kAreas, features), {{60, 300, 4000, 4095}});
    // The rig lives on the heap because it may have to outlast this function, when the caller asks
    // for it through keep.
    JobRig* rig = new JobRig(cfg);
    RunJob(*rig, image, {{60, 1}, {300, 1}, {4000, 6}});
    for (unsigned skt = 1; skt <= 4; skt++) {
        const V22Socket& e = kV22Sockets[skt - 1];
        // Blocks are read and keyed by their device number, after translation: on socket 1 image
        // block 60 is found under 4092.
        for (uint32_t b : {e.dev60, e.dev300})
            d[{skt, b}] = BlockOf(rig->Chip(skt), b);
        for (uint32_t b : e.pool)
            d[{skt, b}] = BlockOf(rig->Chip(skt), b);
    }
    // With a non-null keep the caller owns the rig and has to delete it; otherwise it ends here
    // and just the dump survives.
    if (keep)
        *keep = rig;
    else
        delete rig;
    return d;
}

// at() throws for a block that RunV22 didn't dump, so a wrong block number can't pass as an erased
// page.
Bytes DumpPage(const Dumps& d, unsigned skt, uint32_t block, uint32_t page)
{
    return Slice(d.at({skt, block}), page * kPageBytes, kPageBytes);
}

TEST(XsrJobs, SmdImageFormatSixPoolBlocksAndTheirPagesOnEverySocket)
{
    Dumps d = RunV22(95, kTwoPartitions);
    // This scheme takes start and length as they are given: 100 and 3900 appear unchanged in the
    // sector.
    Bytes part = PartitionSector(2, {{0x11, 0x22, 0, 100}, {0x33, 0x44, 100, 3900}});
    for (unsigned skt = 1; skt <= 4; skt++) {
        SCOPED_TRACE("host socket " + std::to_string(skt));
        const V22Socket& e = kV22Sockets[skt - 1];
        EXPECT_TRUE(d.at({skt, e.dev60}) == StampBlock(60));
        EXPECT_TRUE(d.at({skt, e.dev300}) == StampBlock(300));
        const uint32_t upcb0 = e.pool[2], lpcb0 = e.pool[4];
        Bytes ulock = Header("ULOCKPCH", e.pool[3]);
        // Used sectors carry their own code in the spare piece of the same position. The erased
        // sectors 2 and 3 have no code, and their pieces stay FF.
        EXPECT_TRUE(DumpPage(d, skt, upcb0, 0) == LargePage(ulock, ulock, Erased(512), Erased(512), Coded(ulock),
                                                            Coded(ulock), Erased(16), Erased(16)));
        Bytes umap = Map(e.unlocked);
        EXPECT_TRUE(DumpPage(d, skt, upcb0, 1) == LargePage(umap, umap, EmptyMap(), EmptyMap(), Coded(umap),
                                                            Coded(umap), Coded(EmptyMap()), Coded(EmptyMap())));
        Bytes lock = Header("LOCKPCHD", e.pool[5]);
        // The partition sector rides in the locked header page, in the two sectors that stay
        // erased on the unlocked side, and it is coded there like the header.
        EXPECT_TRUE(DumpPage(d, skt, lpcb0, 0) ==
                    LargePage(lock, lock, part, part, Coded(lock), Coded(lock), Coded(part), Coded(part)));
        Bytes lmap = Map(e.locked);
        EXPECT_TRUE(DumpPage(d, skt, lpcb0, 1) == LargePage(lmap, lmap, EmptyMap(), EmptyMap(), Coded(lmap),
                                                            Coded(lmap), Coded(EmptyMap()), Coded(EmptyMap())));
        for (uint32_t p = 2; p < kPages; p++) {
            EXPECT_TRUE(DumpPage(d, skt, upcb0, p) == Erased(kPageBytes)) << p;
            EXPECT_TRUE(DumpPage(d, skt, lpcb0, p) == Erased(kPageBytes)) << p;
        }
        // The two R blocks and both partner blocks stay blank: the headers point to the partners,
        // but nothing is written there on this page size.
        for (int k : {0, 1, 3, 5})
            EXPECT_TRUE(d.at({skt, e.pool[k]}) == Erased(kBlockBytes)) << "pool block " << k;
    }
}

TEST(XsrJobs, AmaxWritesWhatSmdWritesAndASecondPassFromBlockZeroKeepsThePages)
{
    Dumps smd = RunV22(95, kTwoPartitions);
    JobRig* rig = nullptr;
    Dumps amax = RunV22(112, kTwoPartitions, &rig);
    // Ownership is taken right after the run, before any check, so the rig is freed however the
    // test ends.
    std::unique_ptr<JobRig> own(rig);
    EXPECT_TRUE(amax == smd);
    // Block 0 rebuilds the pages from the lists; the pool pages still verify.
    EXPECT_EQ(RunWindows(*rig, Op::Program, 0, 1, 1), 0);
    EXPECT_EQ(RunWindows(*rig, Op::Verify, 0, 1, 1), 0);
    // Programming block 0 again rebuilds the scheme's pages without touching the pool blocks on
    // the device. If the rebuilt pages differed from those written earlier, this verify would
    // fail.
    EXPECT_EQ(RunWindows(*rig, Op::Verify, 4000, 6, 1), 0);
    EXPECT_TRUE(rig->Host().FailReports().empty());
}

TEST(XsrJobs, PiaFileOneSectorMapsPartitionBlocksAndSectorCodeInTheSpare)
{
    // Here starts and lengths are given in bytes and must come out as blocks: 0x1000000 / 0x20000
    // = 128. Partition 1 begins at 0 and still counts.
    Dumps d = RunV22(77, {{"Partition Table Format start size", 1},
                          {"Partition 1 ID", 1},
                          {"Partition 1 Attribute", 0},
                          {"Partition 1 Start", 0},
                          {"Partition 1 Length", 0x200000},
                          {"Partition 2 ID", 2},
                          {"Partition 2 Attribute", 5},
                          {"Partition 2 Start", 0x200000},
                          {"Partition 2 Length", 0x1000000}});
    // A block's main area is 64 x 2048 bytes: 0x200000 is block 16.
    Bytes part = PartitionSector(2, {{1, 0, 0, 16}, {2, 5, 16, 128}});
    // Spare: FF FF FF FF FF FE FF FF, the inverted code at 8..10, F0 at 11.
    auto spare = [](const Bytes& sector) {
        // The fourth byte goes to spare byte 11, right behind the code, which is why WithCode is
        // told to copy 4 bytes instead of 3.
        Bytes c = Code(sector);
        c.push_back(0xF0);
        return WithCode(LargeSpare(), c.data(), 4);
    };
    for (unsigned skt = 1; skt <= 4; skt++) {
        SCOPED_TRACE("host socket " + std::to_string(skt));
        const V22Socket& e = kV22Sockets[skt - 1];
        const uint32_t upcb0 = e.pool[2], lpcb0 = e.pool[4];
        Bytes ulock = Header("ULOCKPCH", e.pool[3]);
        EXPECT_TRUE(DumpPage(d, skt, upcb0, 0) == LargePage(ulock, ulock, Erased(512), Erased(512), spare(ulock),
                                                            spare(ulock), Erased(16), Erased(16)));
        Bytes umap = Map(e.unlocked);
        // All four pieces carry the code of the first map, even those beside the empty maps in
        // sectors 2 and 3. On socket 1 the first map has an entry, so this differs from coding
        // each sector by itself.
        EXPECT_TRUE(DumpPage(d, skt, upcb0, 1) ==
                    LargePage(umap, umap, EmptyMap(), EmptyMap(), spare(umap), spare(umap), spare(umap), spare(umap)));
        // The locked header names its own block here, whereas scheme 95 puts the partner LPCB1 in
        // the same place.
        Bytes lock = Header("LOCKPCHD", lpcb0);
        EXPECT_TRUE(DumpPage(d, skt, lpcb0, 0) ==
                    LargePage(lock, lock, part, part, spare(lock), spare(lock), spare(part), spare(part)));
        Bytes lmap = Map(e.locked);
        EXPECT_TRUE(DumpPage(d, skt, lpcb0, 1) ==
                    LargePage(lmap, lmap, EmptyMap(), EmptyMap(), spare(lmap), spare(lmap), spare(lmap), spare(lmap)));
        for (int k : {0, 1, 3, 5})
            EXPECT_TRUE(d.at({skt, e.pool[k]}) == Erased(kBlockBytes)) << "pool block " << k;
    }
}

// ---------------------------------------------------------------------------
// "File System style": the map rides in page 0 of block 0.

TEST(XsrJobs, FileSystemStyleMapInPageZeroOfBlockZero)
{
    const std::vector<uint8_t> image = StampedImage(6);
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "host flag 8 true" : "host flag 8 false: high byte first");
        // Blocks 4017 and 4018 lie in the range used for replacements, so they test that a bad
        // replacement is skipped and gets a map entry as well.
        sim::ProgrammerConfig cfg = SchemeJobConfig(11, {}, {{5, 4017, 4018}});
        cfg.host.word_order_flag = flag;
        JobRig rig(cfg);
        RunJob(rig, image, {{0, 6}});
        // 4016 blocks of 64 pages with 2112 bytes each: 4016 * 64 * 2112 = 542834688. Block 4016
        // is also the first replacement block.
        EXPECT_TRUE(rig.LogHas("Max user data size = 542834688 bytes"));
        // Pairs of bad block and replacement: 5 to 4016, 4017 to 4019, 4018 to 4020. The second
        // array holds the same values with the high byte first.
        const uint8_t kLe[12] = {0x05, 0x00, 0xB0, 0x0F, 0xB1, 0x0F, 0xB3, 0x0F, 0xB2, 0x0F, 0xB4, 0x0F};
        const uint8_t kBe[12] = {0x00, 0x05, 0x0F, 0xB0, 0x0F, 0xB1, 0x0F, 0xB3, 0x0F, 0xB2, 0x0F, 0xB4};
        Bytes page0 = StampPage(0, 0);
        for (unsigned skt = 1; skt <= 4; skt++) {
            SCOPED_TRACE("host socket " + std::to_string(skt));
            Bytes want = page0;
            // The first 8 bytes of page 0 stay as in the image and the map takes over the rest,
            // spare included. A socket without bad blocks has FF there, so it ends up with a page
            // 0 unlike socket 1's.
            std::fill(want.begin() + 8, want.end(), 0xFF);
            if (skt == 1)
                memcpy(want.data() + 8, flag ? kLe : kBe, 12);
            EXPECT_TRUE(PageOf(rig.Chip(skt), 0, 0) == want);
            for (uint32_t p = 1; p < kPages; p += 21)
                EXPECT_TRUE(PageOf(rig.Chip(skt), 0, p) == StampPage(0, p)) << p;
            EXPECT_TRUE(BlockOf(rig.Chip(skt), skt == 1 ? 4016 : 5) == StampBlock(5));
        }
        // A read brings the device's page 0 into the host's window; the next
        // verify still finds the map where it was written.
        std::vector<uint8_t> back;
        ASSERT_EQ(RunWindows(rig, Op::Read, 0, 1, 1, false, &back), 0);
        // The data read back matches socket 4, whose page 0 holds no map entries. The verify after
        // it must still expect socket 1's map, so it can't depend on what the read left in the
        // window.
        EXPECT_TRUE(Slice(back, 0, kPageBytes) == PageOf(rig.Chip(4), 0, 0));
        EXPECT_EQ(RunWindows(rig, Op::Verify, 0, 1, 1), 0);
        EXPECT_TRUE(rig.Host().FailReports().empty());
    }
}

// ---------------------------------------------------------------------------
// "Samsung Windows CE style": the table block at the device's top.

TEST(XsrJobs, WindowsCeTableBlockShiftedPagesAndRemapEntries)
{
    std::vector<uint8_t> image = StampedImage(11);
    // Page 0's spare carries a pattern; word 2 (its bad-block mark) stays
    // erased.
    for (uint32_t i = 0; i < kPageBytes - kMainBytes; i++)
        if (i != 4 && i != 5)
            image[kMainBytes + i] = static_cast<uint8_t>(0x40 + i);
    sim::ProgrammerConfig cfg = SchemeJobConfig(16, {}, {});
    JobRig rig(cfg);
    // Factory marks at spare word 2 of pages 0 and 1: bad 10, 4093, 4095 on
    // host socket 1.
    for (uint32_t b : {10u, 4093u, 4095u}) {
        // The marks are put on the chip by hand because this scheme looks for them at spare word
        // 2, that is byte 4 of the spare area.
        sim::BadBlockMark m;
        m.block = b;
        m.byte_offset = kMainBytes + 4;
        rig.Chip(1).ApplyFactoryMark(m);
    }
    // Image block 4015 is the one this scheme turns into the table block. Block 10 is the last of
    // the 11 image blocks and is bad on socket 1.
    RunJob(rig, image, {{0, 2}, {10, 1}, {4015, 1}});

    const Bytes page0(image.begin(), image.begin() + kPageBytes);
    for (unsigned skt = 1; skt <= 4; skt++) {
        SCOPED_TRACE("host socket " + std::to_string(skt));
        sim::NandChip& chip = rig.Chip(skt);
        // Every device page carries the image page after it.
        for (uint32_t p = 0; p + 1 < kPages; p += 13)
            EXPECT_TRUE(PageOf(chip, 0, p) == StampPage(0, p + 1)) << p;
        // The shift by one page crosses block borders: the last page of device block 0 is page 0
        // of image block 1.
        EXPECT_TRUE(PageOf(chip, 0, kPages - 1) == StampPage(1, 0));
        // Replacements are taken from the top downwards, below the table block. With 4095 bad the
        // table sits in 4094, 4093 is bad too, and so 4092 goes to block 10, 4091 to 4093 and 4090
        // to 4095.
        uint32_t dev10 = skt == 1 ? 4092 : 10;
        EXPECT_TRUE(PageOf(chip, dev10, 0) == StampPage(10, 1));
        EXPECT_TRUE(PageOf(chip, dev10, kPages - 1) == Erased(kPageBytes));   // past the image file

        // The table: units of 16 bits, 1024 main and 32 spare a page.
        uint32_t table_blk = skt == 1 ? 4094 : 4095;
        EXPECT_TRUE(PageOf(chip, table_blk, 0) == page0);
        Bytes table = Erased(63 * kPageBytes);
        // Unit 0 holds the count and block b follows at 1 + b, with 32 units of spare skipped
        // after every 1024. Block 1023 gives 1024 + 32 = 1056, the first unit of table page 1;
        // block 4095 gives 4096 + 128 = 4224, the first unit of page 4.
        auto unit = [](uint32_t b) { return b < 1023 ? 1 + b : 1 + b + ((b + 1) / 1024) * 32; };
        auto put = [&](uint32_t u, uint16_t v) {
            table[2 * u] = static_cast<uint8_t>(v);
            table[2 * u + 1] = static_cast<uint8_t>(v >> 8);
        };
        if (skt == 1) {
            put(0, 5);   // 4095 counted twice, the bad candidate 4093 twice, 10 once
            put(unit(10), 4092);
            put(unit(4093), 4091);
            put(unit(4095), 4090);
        } else {
            put(0, 0);
        }
        // Table pages 0..3 are full: the image's page-0 spare with the code
        // of the page's first 512 bytes at 8..10. Page 4 is not.
        for (uint32_t k = 0; k < 4; k++) {
            // The order counts: entries must be in place before the code is computed, and the
            // image's spare is copied first because the code then replaces its bytes 8..10.
            uint8_t* pg = &table[k * kPageBytes];
            memcpy(pg + kMainBytes, &page0[kMainBytes], kPageBytes - kMainBytes);
            make_ecc_512(pg);
            memcpy(pg + kMainBytes + 8, ecc_gen, 3);
        }
        // Device page p holds table page p - 1, since page 0 of the table block is taken by the
        // image's own page 0.
        for (uint32_t p = 1; p < kPages; p++)
            ASSERT_TRUE(PageOf(chip, table_blk, p) == Slice(table, (p - 1) * kPageBytes, kPageBytes)) << p;
        if (skt == 1) {
            // A direct look at two entries: the count 5 in unit 0, and block 10's entry in unit
            // 11, at bytes 22 and 23, with 0x0FFC = 4092.
            Bytes t0 = PageOf(chip, table_blk, 1);
            EXPECT_EQ(t0[0], 0x05);
            EXPECT_EQ(t0[1], 0x00);
            EXPECT_EQ(t0[22], 0xFC);
            EXPECT_EQ(t0[23], 0x0F);
        }
    }
    EXPECT_TRUE(rig.Host().FailReports().empty());
}

}   // namespace
