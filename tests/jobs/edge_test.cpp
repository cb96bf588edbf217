// Named scenarios at the edges of the job operations: where a failure is
// reported, what the state machine's bit-error bookkeeping forgives, how
// the stream of a window is consumed, which pages are left out as free, and
// which sockets an erase leaves alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "FpgaBoard.h"
#include "JobWindows.h"
#include "PerSocketScheme.h"
#include "SocketNumber.h"

namespace {

using namespace jobs;

// Host socket 3 is index 1 (mask 0x2); it prints as "Skt3".
const unsigned kSocket = 3;
const uint8_t kMask = 0x2;

struct Rig {
    explicit Rig(const sim::ProgrammerConfig& cfg, uint32_t image_blocks = 3,
                 const std::vector<uint8_t>* image = nullptr, bool per_socket_scheme = false)
        : rig(cfg)
    {
        std::string err;
        EXPECT_TRUE(rig.Host().Image().SetBytes(image ? *image : StampedImage(image_blocks), &err)) << err;
        if (per_socket_scheme)
            RegisterPerSocketScheme();
        for (uint32_t kind = 0; kind < 2; kind++)
            for (uint32_t b = 4; b < 4096; b++)
                rig.Host().BlockSelectSet(kind, b, false);
        rig.Host().BlockSelectCommit();
        rig.alg->Initialize();
        EXPECT_EQ(rig.alg->PowerUp(), 0);
    }
    JobRig rig;
};

sim::NandFaults ProgramFail(uint32_t block, uint32_t page)
{
    sim::NandFaults f;
    sim::NandFaults::ProgramFail pf;
    pf.block = block;
    pf.page = page;
    pf.after = 0;
    f.program_fail.push_back(pf);
    return f;
}

void AddFlips(sim::NandFaults& f, uint32_t block, uint32_t page, uint32_t count)
{
    sim::NandFaults::BitFlips b;
    b.block = block;
    b.page = page;
    b.count = count;
    b.area = sim::NandFaults::Area::Main;
    f.bit_flips.push_back(b);
}

bool TraceHas(sim::SimHost& host, const std::string& line)
{
    const std::vector<std::string>& t = host.Trace();
    return std::find(t.begin(), t.end(), line) != t.end();
}

struct EngineRow {
    const char* name;
    sim::FpgaChoice fpga;
    bool stream;
};

const EngineRow kAllEngines[] = {
    {"cpu", sim::FpgaChoice::Standard, false},
    {"state_machine", sim::FpgaChoice::Accelerated, false},
    {"zip_burst", sim::FpgaChoice::NandZB, true},
};

// --- Where a program failure is reported ------------------------------------

TEST(ProgramReport, LastPageOfTheWindowIsReportedWithItsOwnAddress)
{
    for (const EngineRow& e : kAllEngines) {
        SCOPED_TRACE(e.name);
        Rig r(SkipConfig(e.fpga));
        r.rig.Chip(kSocket).SetFaults(ProgramFail(2, 63));
        EXPECT_EQ(RunWindows(r.rig, Op::Program, 0, 3, 3, e.stream), 0);
        const std::vector<sim::FailReport>& f = r.rig.Host().FailReports();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].op, 3u);
        EXPECT_EQ(f[0].skt_mask & 0xF, kMask);
        EXPECT_EQ(f[0].address, 0x203Fu) << "image block 2, page 63";
    }
}

// Pages with data per socket go out by CPU cycles through the lanes, also
// on an accelerated FPGA; their status is read by the CPU as well.
TEST(ProgramReport, PerSocketPagesLandPerSocketAndTheirFailuresAreSeen)
{
    const EngineRow rows[] = {{"cpu", sim::FpgaChoice::Standard, false},
                              {"state_machine", sim::FpgaChoice::Accelerated, false}};
    for (const EngineRow& e : rows) {
        SCOPED_TRACE(e.name);
        PerSocket() = PerSocketSettings();
        PerSocket().left_out = 0;   // host socket 4 gets nothing of image block 1
        PerSocket().left_out_block = 1;
        sim::ProgrammerConfig cfg = SkipConfig(e.fpga, {{"Bad block handling type", kPerSocketSchemeId}});
        cfg.host.on_fail = sim::FailPolicy::Stop;
        Rig r(cfg, 3, nullptr, true);
        r.rig.Chip(kSocket).SetFaults(ProgramFail(2, 9));
        EXPECT_EQ(RunWindows(r.rig, Op::Program, 0, 3, 3), 6) << "the failed page must stop the job";
        const std::vector<sim::FailReport>& f = r.rig.Host().FailReports();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].op, 3u);
        EXPECT_EQ(f[0].skt_mask & 0xF, kMask);
        EXPECT_EQ(f[0].address, 0x2009u);
        for (unsigned s = 1; s <= 4; s++) {
            SCOPED_TRACE("host socket " + std::to_string(s));
            sim::NandChip& chip = r.rig.Chip(s);
            std::vector<uint8_t> page(kPageBytes);
            chip.PeekPage(0, 7, page.data());
            EXPECT_TRUE(page == PerSocketPage(0, 7, SocketIndexOf(s)));
            if (s == 4) {
                EXPECT_FALSE(chip.BlockHasPages(1) && chip.PageData(1, 0)) << "left out of image block 1";
            } else {
                chip.PeekPage(1, 63, page.data());
                EXPECT_TRUE(page == PerSocketPage(1, 63, SocketIndexOf(s)));
            }
        }
        EXPECT_EQ(r.rig.Host().HostSocketState(4), 1u) << "the left-out socket is switched on again";
    }
}

// --- Bit-error bookkeeping ----------------------------------------------------

// Block budget 4, page allowance 2, two flipped bits on each of pages 0, 1
// and 2: pages 0 and 1 are forgiven and use the budget up, page 2 fails and
// is the only one reported.
TEST(VerifyBudget, WholePageIsCountedAndTheBudgetChargedOncePerPage)
{
    PerSocket() = PerSocketSettings();
    PerSocket().block_budget = 4;
    Rig r(SkipConfig(sim::FpgaChoice::Accelerated,
                     {{"Bad block handling type", kPerSocketSchemeId}, {"Error bits allowed in one page", 2}}),
          1, nullptr, true);
    ASSERT_EQ(RunWindows(r.rig, Op::Program, 0, 1, 1), 0);
    sim::NandFaults f;
    for (uint32_t p = 0; p < 3; p++)
        AddFlips(f, 0, p, 2);
    f.seed = 11;
    r.rig.Chip(kSocket).SetFaults(f);
    EXPECT_EQ(RunWindows(r.rig, Op::Verify, 0, 1, 1), 0);
    const std::vector<sim::FailReport>& rep = r.rig.Host().FailReports();
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].op, 5u);
    EXPECT_EQ(rep[0].skt_mask & 0xF, kMask);
    EXPECT_EQ(rep[0].address, 0x0002u);
    EXPECT_TRUE(r.rig.LogHas(
        "Verify blk 0 page 2 - fail Skt3 (2 bit-errors, only 0 bit-errors left allowed in this block)"));
    EXPECT_FALSE(r.rig.LogHas("Verify blk 0 page 1 - fail Skt3 (2 bit-errors)"));
}

TEST(VerifyBudget, CpuEngineRefusesABlockBudget)
{
    PerSocket() = PerSocketSettings();
    PerSocket().block_budget = 4;
    Rig r(SkipConfig(sim::FpgaChoice::Standard, {{"Bad block handling type", kPerSocketSchemeId}}), 1, nullptr,
          true);
    sim::HostError e = r.rig.Fatal([&] { RunWindows(r.rig, Op::Verify, 0, 1, 1); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "TotallyErrorBitsAllowedInBlock not supported on ZNI");
}

// "Verify After Programming": the state machine compares each page right
// after programming it, under the page allowance.
TEST(InterleavedVerify, ProgramResultCarriesTheCompareUnderTheAllowance)
{
    struct Row {
        uint32_t flips;
        sim::FailPolicy policy;
        int result;
        size_t reports;
    };
    const Row rows[] = {{1, sim::FailPolicy::Stop, 0, 0}, {3, sim::FailPolicy::Continue, 0, 1},
                        {3, sim::FailPolicy::Stop, 6, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE("flips " + std::to_string(row.flips));
        sim::ProgrammerConfig cfg = SkipConfig(sim::FpgaChoice::Accelerated,
                                               {{"Verify After Programming", 1}, {"Error bits allowed in one page", 2}});
        cfg.host.on_fail = row.policy;
        Rig r(cfg);
        sim::NandFaults f;
        AddFlips(f, 1, 7, row.flips);
        r.rig.Chip(kSocket).SetFaults(f);
        EXPECT_EQ(RunWindows(r.rig, Op::Program, 0, 3, 3), row.result);
        const std::vector<sim::FailReport>& rep = r.rig.Host().FailReports();
        ASSERT_EQ(rep.size(), row.reports);
        if (row.reports) {
            EXPECT_EQ(rep[0].op, 3u);
            EXPECT_EQ(rep[0].skt_mask & 0xF, kMask);
            EXPECT_EQ(rep[0].address, 0x1007u);
        }
        if (row.result == 0) {
            // The pages were compared while programmed: no separate pass.
            dbgcon::Clear();
            EXPECT_EQ(RunWindows(r.rig, Op::Verify, 0, 3, 3), 0);
            EXPECT_NE(dbgcon::Contents().find("Verify After Programming - Skip separate Verify\n"), std::string::npos);
        }
    }
}

// "Verify Level" shortens the state-machine blank check and verify to the
// first part of each block; the CPU-driven ones read every page.
TEST(VerifyLevel, StateMachineReadsOnlyTheFirstPagesOfEachBlock)
{
    struct Row {
        const char* name;
        sim::FpgaChoice fpga;
        uint32_t level;
        bool blank;
        uint64_t reads;   // page reads per socket for one block
    };
    const Row rows[] = {
        {"blank_check_sm_50", sim::FpgaChoice::Accelerated, 50, true, 32},
        {"blank_check_cpu_50", sim::FpgaChoice::Standard, 50, true, 64},
        {"verify_sm_25", sim::FpgaChoice::Accelerated, 25, false, 16},
        {"verify_cpu_25", sim::FpgaChoice::Standard, 25, false, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r(SkipConfig(row.fpga, {{"Verify Level", row.level}}), 1);
        for (uint32_t b = 1; b < 4; b++)
            r.rig.Host().BlockSelectSet(1, b, false);
        r.rig.Host().BlockSelectCommit();
        if (!row.blank) {
            ASSERT_EQ(RunWindows(r.rig, Op::Program, 0, 1, 1), 0);
        }
        uint64_t before = r.rig.Chip(1).Counters().reads;
        int result = row.blank ? r.rig.Flash()->BlankCheck() : RunWindows(r.rig, Op::Verify, 0, 1, 1);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(r.rig.Chip(1).Counters().reads - before, row.reads);
    }
}

// --- Zip-Burst stream -----------------------------------------------------------

// A host "stop" in the first pass over a window ends it: nothing more is
// programmed, the rest of the stream is drained into the algorithm's own
// page, the host's window is left as it was, and the consumed position is
// reported.
TEST(ZipBurst, StopInTheFirstPassEndsTheWindowAndDrainsTheStream)
{
    sim::ProgrammerConfig cfg = SkipConfig(sim::FpgaChoice::NandZB);
    cfg.host.on_fail = sim::FailPolicy::Stop;
    Rig r(cfg);
    r.rig.Chip(kSocket).SetFaults(ProgramFail(0, 5));
    std::vector<uint8_t> buf;
    ImagePageInfo w = r.rig.Host().Image().Window(0, 3, buf);
    w.src_type = IMG_SRC_STREAM;
    const std::vector<uint8_t> before = buf;
    dbgcon::Clear();
    EXPECT_EQ(r.rig.Paging()->Program(w), 6);
    ASSERT_EQ(r.rig.Host().FailReports().size(), 1u);
    EXPECT_EQ(r.rig.Host().FailReports()[0].address, 0x0005u);
    EXPECT_TRUE(buf == before) << "the drain wrote into the host's window";
    EXPECT_NE(dbgcon::Contents().find("StdNand::Program_ZB() blk 0 to 3 - Calc CRC\n"), std::string::npos);
    for (unsigned s = 1; s <= 4; s++) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_EQ(r.rig.Chip(s).PageProgramCount(0, 5), 1u);
        EXPECT_EQ(r.rig.Chip(s).PageProgramCount(0, 6), 0u) << "programming went on after the stop";
        EXPECT_FALSE(r.rig.Chip(s).BlockHasPages(1));
    }
    // The whole window, 3 x 64 x 2112 bytes, went through the stream: the
    // 16 units held from the start and 776 loaded; then the stream stands at
    // the reported position and holds its 16 units from there.
    EXPECT_EQ(r.rig.prog.Board()->Fpga().Counters().stream_units, 16u + 776u + 16u);
    EXPECT_TRUE(TraceHas(r.rig.Host(), "zb stream 2 position 397312 -> 1"));
    for (const std::string& m : r.rig.prog.Board()->Fpga().Errors())
        ADD_FAILURE() << "FPGA: " << m;
}

TEST(ZipBurst, DeselectedBlockIsPassedOverInTheStream)
{
    Rig r(SkipConfig(sim::FpgaChoice::NandZB));
    r.rig.Host().BlockSelectSet(1, 1, false);
    r.rig.Host().BlockSelectCommit();
    EXPECT_EQ(RunWindows(r.rig, Op::Program, 0, 3, 3, true), 0);
    EXPECT_EQ(RunWindows(r.rig, Op::Verify, 0, 3, 3, true), 0);
    for (unsigned s = 1; s <= 4; s++) {
        SCOPED_TRACE("host socket " + std::to_string(s));
        EXPECT_TRUE(BlockOf(r.rig.Chip(s), 0) == StampBlock(0));
        EXPECT_FALSE(r.rig.Chip(s).BlockHasPages(1));
        EXPECT_TRUE(BlockOf(r.rig.Chip(s), 2) == StampBlock(2)) << "block 2 got another block's data";
    }
    EXPECT_TRUE(r.rig.Host().FailReports().empty());
    for (const std::string& m : r.rig.prog.Board()->Fpga().Errors())
        ADD_FAILURE() << "FPGA: " << m;
}

TEST(ZipBurst, SchemeCopyingImageBytesPerSocketIsRefused)
{
    PerSocket() = PerSocketSettings();
    Rig r(SkipConfig(sim::FpgaChoice::NandZB, {{"Bad block handling type", kPerSocketSchemeId}}), 1, nullptr, true);
    const size_t blocks = r.rig.Host().MemBlocksInUse();
    sim::HostError e = r.rig.Fatal([&] { RunWindows(r.rig, Op::Program, 0, 1, 1, true); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "ZB not compatible with this BBM\n");
    EXPECT_EQ(r.rig.Host().MemBlocksInUse(), blocks) << "the pseudo window's page was not given back";
}

// The drain's page comes from the host's memory; without it the window
// ends with 553 naming the buffer. The host refuses its k-th allocation
// for k = 0, 1, ...: the first k that lets set-up and power-up through is
// the drain's page.
TEST(ZipBurst, MissingDrainPageIsASetUpError)
{
    bool reached = false;
    for (int k = 0; k < 200 && !reached; k++) {
        sim::ProgrammerConfig cfg = SkipConfig(sim::FpgaChoice::NandZB);
        cfg.host.on_fail = sim::FailPolicy::Stop;
        cfg.host.mem_fail_at = k;
        JobRig rig(cfg);
        std::string err;
        ASSERT_TRUE(rig.Host().Image().SetBytes(StampedImage(3), &err));
        sim::HostError setup = rig.Fatal([&] {
            rig.alg->Initialize();
            rig.alg->PowerUp();
        });
        if (setup.code != 0)
            continue;
        reached = true;
        rig.Chip(kSocket).SetFaults(ProgramFail(0, 5));
        sim::HostError e = rig.Fatal([&] { RunWindows(rig, Op::Program, 0, 3, 3, true); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "No enough memory for the stream drain page");
    }
    EXPECT_TRUE(reached);
}

// --- Free pages -------------------------------------------------------------------

std::vector<uint8_t> ImageWithFreePages(uint32_t data_page)
{
    std::vector<uint8_t> img = StampedImage(2);
    // Block 0: pages 5 and 10-63 erased, except data_page.
    for (uint32_t p = 0; p < kPages; p++) {
        if ((p == 5 || p >= 10) && p != data_page)
            std::fill(img.begin() + p * kPageBytes, img.begin() + (p + 1) * kPageBytes, 0xFF);
    }
    return img;
}

// "Skip Free Pages": the free pages are found anew for every image. A
// second job with a page that holds data where the first image had a free
// page programs it.
TEST(FreePages, SkippedPagesFollowTheImageOfEveryJob)
{
    const EngineRow rows[] = {{"cpu", sim::FpgaChoice::Standard, false},
                              {"state_machine", sim::FpgaChoice::Accelerated, false}};
    for (const EngineRow& e : rows) {
        SCOPED_TRACE(e.name);
        const std::vector<uint8_t> a = ImageWithFreePages(kPages);
        const std::vector<uint8_t> b = ImageWithFreePages(20);
        Rig r(SkipConfig(e.fpga, {{"Skip Free Pages", 1}}), 2, &a);
        ASSERT_EQ(RunWindows(r.rig, Op::Program, 0, 2, 1), 0);
        sim::NandChip& chip = r.rig.Chip(1);
        EXPECT_EQ(chip.PageProgramCount(0, 4), 1u);
        EXPECT_EQ(chip.PageProgramCount(0, 5), 0u);
        EXPECT_EQ(chip.PageProgramCount(0, 20), 0u);
        EXPECT_EQ(chip.PageProgramCount(1, 63), 1u);

        std::string err;
        ASSERT_TRUE(r.rig.Host().Image().SetBytes(b, &err));
        ASSERT_EQ(r.rig.Flash()->Erase(), 0);
        ASSERT_EQ(RunWindows(r.rig, Op::Program, 0, 2, 1), 0);
        EXPECT_EQ(chip.PageProgramCount(0, 20), 1u) << "a page with data was left out as free";
        EXPECT_EQ(RunWindows(r.rig, Op::Verify, 0, 2, 1), 0);
        EXPECT_TRUE(r.rig.Host().FailReports().empty());
    }
}

// "Skip Last Free Space" alone: only the free run that ends the block is
// left out; a free page in the middle is programmed.
TEST(FreePages, OnlyTheTrailingFreeRunIsLeftOutWithSkipLastFreeSpace)
{
    const std::vector<uint8_t> a = ImageWithFreePages(kPages);
    Rig r(SkipConfig(sim::FpgaChoice::Standard, {{"Skip Last Free Space", 1}}), 2, &a);
    ASSERT_EQ(RunWindows(r.rig, Op::Program, 0, 2, 2), 0);
    sim::NandChip& chip = r.rig.Chip(2);
    EXPECT_EQ(chip.PageProgramCount(0, 5), 1u);
    EXPECT_EQ(chip.PageProgramCount(0, 9), 1u);
    EXPECT_EQ(chip.PageProgramCount(0, 10), 0u);
    EXPECT_EQ(chip.PageProgramCount(0, 63), 0u);
    EXPECT_EQ(chip.PageProgramCount(1, 63), 1u) << "a block whose last page holds data is programmed whole";
}

// --- Erase ------------------------------------------------------------------------

// Host socket 1 has factory bad block 2 and sits that block out; host
// socket 3 fails the erase of block 2. The host's answer for socket 3
// counts.
TEST(Erase, FailureOfASocketThatTookPartIsHonoured)
{
    struct Row {
        const char* name;
        uint32_t bb_type;
        sim::FailPolicy policy;
        int result;
        char bad_block_after;   // block 2 on host socket 1 afterwards
    };
    const Row rows[] = {
        {"skip_stop", 1, sim::FailPolicy::Stop, 10, 'B'},
        {"skip_continue", 1, sim::FailPolicy::Continue, 0, 'B'},
        {"no_scheme_continue", 0, sim::FailPolicy::Continue, 0, 'b'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::ProgrammerConfig cfg = SkipConfig(sim::FpgaChoice::NandZB, {{"Bad block handling type", row.bb_type}});
        cfg.host.on_fail = row.policy;
        cfg.sockets[0].factory_bad = {2};
        Rig r(cfg);
        sim::NandFaults f;
        sim::NandFaults::EraseFail ef;
        ef.block = 2;
        f.erase_fail.push_back(ef);
        r.rig.Chip(kSocket).SetFaults(f);
        EXPECT_EQ(r.rig.Flash()->Erase(), row.result);
        const std::vector<sim::FailReport>& rep = r.rig.Host().FailReports();
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].op, 2u);
        EXPECT_EQ(rep[0].skt_mask & 0xF, kMask);
        EXPECT_EQ(rep[0].address, 0x2000u);
        EXPECT_EQ(r.rig.Chip(1).BlockChar(2), row.bad_block_after);
        EXPECT_EQ(r.rig.Host().HostSocketState(1), 1u) << "the socket sat out one block only";
    }
}

// Blocks past the scheme's program bound are erased whatever the host's
// erase selection says; selected blocks below it are erased, others not.
TEST(Erase, BlocksPastTheProgramBoundAreAlwaysErased)
{
    Rig r(SkipConfig(sim::FpgaChoice::Standard));
    std::vector<uint8_t> page(kPageBytes, 0x00);
    sim::NandChip& chip = r.rig.Chip(2);
    chip.RestorePage(3, 0, page.data(), 1);      // selected
    chip.RestorePage(100, 0, page.data(), 1);    // not selected, below the bound
    chip.RestorePage(4020, 0, page.data(), 1);   // past the bound of 4096 - 80
    EXPECT_EQ(r.rig.Flash()->Erase(), 0);
    EXPECT_EQ(chip.PageData(3, 0), nullptr);
    EXPECT_NE(chip.PageData(100, 0), nullptr);
    EXPECT_EQ(chip.PageData(4020, 0), nullptr);
}

}  // namespace
