// The job driver: what it hands over and what it records of a whole job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "JobWindows.h"
#include "ScratchDir.h"

namespace jobs {
namespace {

// 4000 bad blocks allowed: the schemes' range is the device's 4096 blocks
// less 4000, which keeps the jobs short.
sim::ProgrammerConfig Config(uint32_t scheme)
{
    sim::ProgrammerConfig cfg =
        SkipConfig(sim::FpgaChoice::Accelerated, {{"Bad block handling type", scheme}, {"BB: max allowed", 4000}});
    cfg.sockets[1].factory_bad = {1};   // host socket 2
    return cfg;
}

const sim::Placement* Find(const sim::SocketRecord& s, uint32_t image_block)
{
    for (const sim::Placement& p : s.placements)
        if (p.image_block == image_block)
            return &p;
    return nullptr;
}

// Windows run to the device's end; the algorithm stops at the scheme's
// range. Placements are what the parts were actually handed.
TEST(JobDriver, RecordsWhereEachImageBlockWentOnEverySocket)
{
    sim::Programmer prog(Config(1));   // "Skip Bad Blocks"
    std::string err;
    ASSERT_TRUE(prog.Host().Image().SetBytes(StampedImage(3), &err)) << err;
    sim::JobDriver driver(prog);
    ASSERT_TRUE(driver.Ready()) << driver.Error();
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    plan.per_window = 16;
    plan.map = true;
    const sim::JobRecord& r = driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_EQ(r.scheme, "Skip Bad Blocks");
    ASSERT_EQ(r.operations.size(), 4u);
    EXPECT_EQ(r.operations[0].name, "power-up");
    EXPECT_EQ(r.operations[2].name, "verify");
    EXPECT_EQ(r.operations[3].name, "power-down");
    EXPECT_EQ(r.first_failure, 0);
    for (unsigned n = 1; n <= 4; n++) {
        const sim::SocketRecord& s = r.sockets[n - 1];
        EXPECT_TRUE(s.active) << n;
        const uint32_t skip = n == 2 ? 1 : 0;
        for (uint32_t b = 0; b < 3; b++) {
            const sim::Placement* p = Find(s, b);
            ASSERT_NE(p, nullptr) << "socket " << n << " image block " << b;
            EXPECT_EQ(p->device_block, b + (b >= 1 ? skip : 0)) << "socket " << n << " image block " << b;
            EXPECT_TRUE(p->programmed && p->verified);
        }
        // Image blocks past the image were handed over too (erased pages),
        // up to the end of the scheme's range.
        const sim::Placement* last = Find(s, 95);
        ASSERT_NE(last, nullptr) << n;
        EXPECT_EQ(last->device_block, 95u + skip);
        EXPECT_EQ(Find(s, 96), nullptr) << "past the scheme's range";
        EXPECT_EQ(s.pages_programmed, 96u * 64u) << n;
        EXPECT_EQ(s.bad_blocks, n == 2 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        ASSERT_EQ(s.map.size(), 4096u);
        EXPECT_EQ(s.map[0].use, sim::BlockUse::ImageData);
        EXPECT_EQ(s.map[2 + skip].image_block, 2);
        EXPECT_EQ(s.map[3 + skip].use, sim::BlockUse::Untouched) << "erased pages are not image data";
        EXPECT_EQ(s.map[3 + skip].image_block, -1);
    }
    EXPECT_EQ(r.sockets[1].map[1].use, sim::BlockUse::FactoryBad);
}

// "Techsonic Mode4 style": the table block ends the scheme's range (image
// block 96 here) and lands on device block 0; the map calls it scheme pages.
TEST(JobDriver, SchemeBlocksAtTheTopOfTheRangeAreHandedOver)
{
    sim::Programmer prog(Config(53));
    std::string err;
    ASSERT_TRUE(prog.Host().Image().SetBytes(StampedImage(2), &err)) << err;
    sim::JobDriver driver(prog);
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program};
    plan.map = true;
    const sim::JobRecord& r = driver.Run(plan);
    ASSERT_FALSE(r.fatal) << r.fatal_text;
    for (unsigned n = 1; n <= 4; n++) {
        const sim::Placement* t = Find(r.sockets[n - 1], 96);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->device_block, 0u) << n;
        EXPECT_EQ(r.sockets[n - 1].map[0].use, sim::BlockUse::SchemePages) << n;
        EXPECT_EQ(r.sockets[n - 1].map[n == 2 ? 2 : 1].use, sim::BlockUse::ImageData) << n;
    }
}

// An image with data past the scheme's range is refused before the job's
// erase: the parts keep what an earlier job put there. Erased blocks past
// the range are no data (the parts read them back as they are).
TEST(JobDriver, AnImagePastTheSchemesRangeIsRefusedBeforeThePartsAreTouched)
{
    sim::Programmer prog(Config(1));   // image blocks 0..95
    const std::vector<uint8_t> first = StampedImage(3);
    std::string err;
    ASSERT_TRUE(prog.Host().Image().SetBytes(first, &err)) << err;
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Erase, sim::JobOp::Program};
    {
        sim::JobDriver driver(prog);
        const sim::JobRecord& r = driver.Run(plan);
        ASSERT_FALSE(r.fatal) << r.fatal_text;
        ASSERT_EQ(r.first_failure, 0);
        EXPECT_EQ(r.image_past_range, "");
    }
    struct Case {
        uint32_t stamped;    // image blocks 0.. stamped
        uint32_t erased;     // then this many all-ones blocks
        const char* past;    // what the refusal says, or nothing
    };
    const Case cases[] = {
        {97, 0, "data up to image block 96) is larger than what \"Skip Bad Blocks\" programs: image blocks 0..95; "
                "image block 96 would not be written"},
        {96, 40, nullptr},
        {3, 200, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = StampedImage(c.stamped);
        image.resize(image.size() + static_cast<size_t>(c.erased) * kBlockBytes, 0xFF);
        ASSERT_TRUE(prog.Host().Image().SetBytes(image, &err)) << err;
        sim::JobDriver driver(prog);
        const sim::JobRecord& r = driver.Run(plan);
        ASSERT_FALSE(r.fatal) << r.fatal_text;
        if (!c.past) {
            EXPECT_EQ(r.image_past_range, "") << c.stamped;
            continue;
        }
        EXPECT_NE(r.image_past_range.find(c.past), std::string::npos) << r.image_past_range;
        EXPECT_NE(r.image_past_range.find("nothing was erased or programmed"), std::string::npos);
        ASSERT_EQ(r.operations.size(), 2u);
        EXPECT_EQ(r.operations[0].name, "power-up");
        EXPECT_EQ(r.operations[1].name, "power-down");
        for (unsigned n = 1; n <= 4; n++) {
            EXPECT_EQ(r.sockets[n - 1].pages_programmed, 0u) << n;
            const uint32_t at = n == 2 ? 2 : 1;   // image block 1; host socket 2 skips its bad block 1
            EXPECT_TRUE(BlockOf(*prog.Chip(n), at) ==
                        std::vector<uint8_t>(first.begin() + kBlockBytes, first.begin() + 2 * kBlockBytes))
                << "socket " << n << " lost the earlier job's data";
        }
    }
}

// A second driver on a programmer whose driver is still alive would share the
// algorithm the first one shuts down: it is refused; once the first has ended,
// the next job runs.
TEST(JobDriver, OneDriverAtATimeDrivesAProgrammer)
{
    sim::Programmer prog(Config(1));
    std::string err;
    ASSERT_TRUE(prog.Host().Image().SetBytes(StampedImage(2), &err)) << err;
    sim::JobPlan plan;
    plan.operations = {sim::JobOp::Program};
    {
        sim::JobDriver first(prog);
        EXPECT_THROW(sim::JobDriver second(prog), std::logic_error);
        EXPECT_FALSE(first.Run(plan).fatal);
    }
    sim::JobDriver next(prog);
    plan.operations = {sim::JobOp::Verify};
    const sim::JobRecord& r = next.Run(plan);
    EXPECT_FALSE(r.fatal) << r.fatal_text;
    EXPECT_TRUE(r.sockets[0].failures.empty());
}

// Input the job cannot use stops it before anything runs, naming it.
TEST(JobDriver, BadInputIsRecordedAndNothingRuns)
{
    testsupport::ScratchDir scratch("driver_test");
    ASSERT_TRUE(scratch.ok());
    const std::string dir = scratch.path();
    std::vector<uint8_t> two = StampedImage(2);
    std::ofstream(dir + "/two.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(two.data()), static_cast<std::streamsize>(two.size()));
    sim::JobSetup setup;
    setup.programmer = Config(1);
    setup.plan.operations = {sim::JobOp::Program};
    setup.image = dir + "/two.bin";
    setup.image_parts = {{1, dir + "/two.bin"}};
    sim::JobRecord r = sim::ExecuteJob(setup);
    EXPECT_TRUE(r.bad_input);
    EXPECT_EQ(r.input, "image_parts");
    EXPECT_NE(r.input_error.find("overlaps"), std::string::npos) << r.input_error;
    EXPECT_TRUE(r.operations.empty());

    setup.image_parts = {{4095, dir + "/two.bin"}};
    r = sim::ExecuteJob(setup);
    EXPECT_EQ(r.input, "image_parts");
    EXPECT_NE(r.input_error.find("runs past the device"), std::string::npos) << r.input_error;

    setup.image = dir + "/none.bin";
    setup.image_parts.clear();
    r = sim::ExecuteJob(setup);
    EXPECT_EQ(r.input, "image");
    EXPECT_NE(r.input_error.find("none.bin"), std::string::npos) << r.input_error;
}

// An image file is read as windows and pages are asked for, not copied
// whole; one that shrinks under the image reads 0xFF past its new end and
// the fault names the file.
TEST(JobDriver, AnImageFileIsReadWhenItsBytesAreAskedFor)
{
    testsupport::ScratchDir scratch("driver_test");
    ASSERT_TRUE(scratch.ok());
    const std::string file = scratch.path() + "/three.bin";
    const std::vector<uint8_t> three = StampedImage(3);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(three.data()), static_cast<std::streamsize>(three.size()));
    sim::SimImage image;
    std::string err;
    ASSERT_TRUE(image.Load(file, &err)) << err;
    ASSERT_TRUE(image.LoadPart(10, file, &err)) << err;
    EXPECT_EQ(image.Size(), image.Geometry().BlockBytes() * 13);
    const uint64_t bb = image.Geometry().BlockBytes();
    std::vector<uint8_t> buf;
    ImagePageInfo w = image.ReadOnlyWindow(1, 2, buf);
    ASSERT_EQ(w.blk_start, 1u);
    EXPECT_TRUE(std::equal(three.begin() + static_cast<long>(bb), three.end(), w.beg_data_p));
    std::vector<uint8_t> scratch_page;
    const uint8_t* pg = image.PageBytes(12, 63, &scratch_page);
    ASSERT_NE(pg, nullptr);
    EXPECT_TRUE(std::equal(three.end() - kPageBytes, three.end(), pg));
    EXPECT_EQ(image.PageBytes(5, 0, &scratch_page), nullptr);
    EXPECT_TRUE(image.ReadFault().empty());

    std::filesystem::resize_file(file, bb);
    w = image.Window(0, 2, buf);
    EXPECT_TRUE(std::equal(three.begin(), three.begin() + static_cast<long>(bb), w.beg_data_p));
    EXPECT_TRUE(std::all_of(w.beg_data_p + bb, w.beg_data_p + 2 * bb, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_NE(image.ReadFault().find("three.bin"), std::string::npos) << image.ReadFault();
}

// A factory bad block's mark clears each chosen spare word on pages 0 and 1
// (bytes 2048 + 2w and 2049 + 2w of the page) and nothing else.
TEST(JobDriver, FactoryMarksAtTheChosenSpareWords)
{
    sim::ProgrammerConfig cfg = Config(1);
    cfg.factory_mark_words = {0, 5};
    sim::Programmer prog(cfg);
    std::vector<uint8_t> want(kPageBytes, 0xFF);
    want[2048] = want[2049] = 0x00;
    want[2058] = want[2059] = 0x00;
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t p : {0u, 1u}) {
        prog.Chip(2)->PeekPage(1, p, page.data());
        EXPECT_TRUE(page == want) << "page " << p;
    }
    EXPECT_EQ(prog.Chip(2)->PageData(1, 2), nullptr);
    EXPECT_EQ(prog.Chip(1)->PagesStored(), 0u);
}

}   // namespace
}   // namespace jobs
