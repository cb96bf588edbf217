// Jobs as a user runs them: results, exit status, JSON and the block map.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ImagePattern.h"
#include "JobFile.h"
#include "JobRunner.h"
#include "ScratchDir.h"
#include "SocketStore.h"

namespace nandprog {
namespace {

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        std::vector<uint8_t> img = sim::StampedImage(6);
        std::ofstream(dir + "/image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    }
    // "Skip Bad Blocks" with 4000 bad blocks allowed: the scheme's range is
    // the device's 4096 blocks less 4000, which keeps the jobs short.
    JobSpec Job(const std::string& extra)
    {
        std::string text = "job = \"program\"\nimage = \"image.bin\"\non_fail = \"continue\"\nwindow_blocks = 4\n" +
                           extra + "\n[features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 4000\n";
        std::ofstream(dir + "/job.toml") << text;
        return LoadJobFile(dir + "/job.toml");
    }
    testsupport::ScratchDir scratch{"run_test"};
    std::string dir;
};

TEST_F(RunTest, PassingJobExitsZeroAndReportsEverySocket)
{
    JobSpec job = Job("");
    RunOptions opt;
    opt.json_file = dir + "/r.json";
    std::ostringstream out, err;
    EXPECT_EQ(RunJob(job, opt, out, err), 0) << out.str() << err.str();
    nlohmann::json j = nlohmann::json::parse(std::ifstream(dir + "/r.json"));
    EXPECT_EQ(j["result"], 0);
    EXPECT_TRUE(j["fatal"].is_null());
    EXPECT_EQ(j["scheme"], "Skip Bad Blocks");
    ASSERT_EQ(j["sockets"].size(), 4u);
    for (const auto& s : j["sockets"]) {
        EXPECT_EQ(s["state"], "active");
        EXPECT_TRUE(s["failures"].empty());
    }
    std::vector<std::string> ops;
    for (const auto& op : j["operations"])
        ops.push_back(op["name"]);
    EXPECT_EQ(ops, (std::vector<std::string>{"power-up", "erase", "blank", "program", "verify", "power-down"}));
    EXPECT_NE(out.str().find("result: 0\n"), std::string::npos);
}

TEST_F(RunTest, FailingSocketGivesTheOperationsJobResult)
{
    JobSpec job = Job("[socket.2]\nprogram_fail = [{ block = 2, page = 5 }]\n");
    RunOptions opt;
    opt.json_file = dir + "/r.json";
    std::ostringstream out, err;
    EXPECT_EQ(RunJob(job, opt, out, err), 6) << out.str() << err.str();
    nlohmann::json j = nlohmann::json::parse(std::ifstream(dir + "/r.json"));
    EXPECT_EQ(j["result"], 6);
    const auto& s2 = j["sockets"][1];
    EXPECT_EQ(s2["state"], "failed");
    ASSERT_FALSE(s2["failures"].empty());
    EXPECT_EQ(s2["failures"][0]["operation"], "program");
    EXPECT_EQ(s2["failures"][0]["block"], 2);
    EXPECT_EQ(s2["failures"][0]["page"], 5);
    for (int i : {0, 2, 3})
        EXPECT_EQ(j["sockets"][i]["state"], "active") << i;
    EXPECT_NE(out.str().find("socket 2: failed"), std::string::npos);
    EXPECT_NE(out.str().find("failed in program at block 2 page 5"), std::string::npos);
}

TEST_F(RunTest, MapHasOneCellPerBlockPerSocket)
{
    JobSpec job = Job("[socket.3]\nfactory_bad = [1]\n");
    RunOptions opt;
    opt.map_file = dir + "/m.svg";
    std::ostringstream out, err;
    ASSERT_EQ(RunJob(job, opt, out, err), 0) << out.str() << err.str();
    std::ifstream in(dir + "/m.svg");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string svg = ss.str();
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
    // One cell per block, each with its title; the legend's swatches have none.
    size_t cells = 0, titles = 0;
    for (size_t p = svg.find("<rect class=\"c "); p != std::string::npos; p = svg.find("<rect class=\"c ", p + 1))
        cells++;
    for (size_t p = svg.find("><title>block "); p != std::string::npos; p = svg.find("><title>block ", p + 1))
        titles++;
    EXPECT_EQ(cells, 4u * 4096u);
    EXPECT_EQ(titles, cells);
    // Socket 3 has block 1 bad: image block 1 moves to device block 2.
    EXPECT_NE(svg.find("<title>block 1: factory bad</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>block 2: image block 1</title>"), std::string::npos);
}

// What a socket's part holds after a job, from its state file.
std::unique_ptr<sim::NandChip> PartOf(const std::string& state_dir, unsigned socket)
{
    sim::NandChipConfig cfg;
    cfg.socket = socket;
    return sim::ReadSocketState(state_dir + "/" + sim::StateFileName(socket), cfg);
}

std::vector<uint8_t> PageOf(sim::NandChip& chip, uint32_t block, uint32_t page)
{
    std::vector<uint8_t> out(2112);
    chip.PeekPage(block, page, out.data());
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "Techsonic Mode4 style" with an image far shorter than the device: the
// scheme's range ends with its table block (image block 96: the device's
// 4096 blocks less 4000 allowed bad ones), which the job must hand over too.
// The table page lands on every page of device block 0 of every socket.
TEST_F(RunTest, Mode4ShortImagePutsTheTablePageOnDeviceBlockZeroOfEverySocket)
{
    WriteFile(dir + "/eight.bin", sim::StampedImage(8));
    std::ofstream(dir + "/job.toml") << "job = \"program\"\nimage = \"eight.bin\"\nstate = \"parts\"\n"
                                        "[features]\n\"Bad block handling type\" = 53\n\"BB: max allowed\" = 4000\n"
                                        "[socket.2]\nfactory_bad = [2, 3]\n";
    JobSpec job = LoadJobFile(dir + "/job.toml");
    RunOptions opt;
    std::ostringstream out, err;
    ASSERT_EQ(RunJob(job, opt, out, err), 0) << out.str() << err.str();
    // "NAND128MMODE4", 00, FF FF, the count of listed blocks plus one, 00 00,
    // the listed blocks low byte first, then 0xFF to the end of the page.
    const uint8_t head[] = {0x4E, 0x41, 0x4E, 0x44, 0x31, 0x32, 0x38, 0x4D,
                            0x4D, 0x4F, 0x44, 0x45, 0x34, 0x00, 0xFF, 0xFF};
    for (unsigned n = 1; n <= 4; n++) {
        std::vector<uint8_t> table(2112, 0xFF);
        std::memcpy(table.data(), head, sizeof(head));
        if (n == 2) {
            const uint8_t rest[] = {0x03, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00};
            std::memcpy(table.data() + 16, rest, sizeof(rest));
        } else {
            const uint8_t rest[] = {0x01, 0x00, 0x00};
            std::memcpy(table.data() + 16, rest, sizeof(rest));
        }
        std::unique_ptr<sim::NandChip> part = PartOf(dir + "/parts", n);
        for (uint32_t p : {0u, 1u, 37u, 63u})
            EXPECT_TRUE(PageOf(*part, 0, p) == table) << "socket " << n << " page " << p;
        // The image from the next good block on.
        EXPECT_TRUE(PageOf(*part, 1, 0) == sim::StampPage(0, 0)) << "socket " << n;
        const uint32_t last = n == 2 ? 10 : 8;   // image block 7
        EXPECT_TRUE(PageOf(*part, last, 63) == sim::StampPage(7, 63)) << "socket " << n;
    }
}

// A sparse image: a record placed at image block 4092 and nothing else; the
// rest of the image is erased and costs no file. "None" hands the whole
// device over; program and verify are what place and check the part, on
// the sockets at either end of the gang.
TEST_F(RunTest, SparseImagePlacesItsPart)
{
    std::vector<uint8_t> rec(2112 + 100, 0x00);
    for (size_t i = 0; i < rec.size(); i++)
        rec[i] = static_cast<uint8_t>(i * 7 + 1);
    rec[2048] = rec[2049] = 0xFF;   // spare word 0: no bad-block mark in the image
    WriteFile(dir + "/rec.bin", rec);
    std::ofstream(dir + "/job.toml") << "job = \"program\"\noperations = [\"program\", \"verify\"]\nsockets = [1, 4]\n"
                                        "image_parts = [{ block = 4092, file = \"rec.bin\" }]\n"
                                        "state = \"parts\"\n[features]\n\"Bad block handling type\" = 0\n";
    JobSpec job = LoadJobFile(dir + "/job.toml");
    RunOptions opt;
    std::ostringstream out, err;
    ASSERT_EQ(RunJob(job, opt, out, err), 0) << out.str() << err.str();
    for (unsigned n : {1u, 4u}) {
        std::unique_ptr<sim::NandChip> part = PartOf(dir + "/parts", n);
        EXPECT_TRUE(PageOf(*part, 4092, 0) == std::vector<uint8_t>(rec.begin(), rec.begin() + 2112)) << n;
        std::vector<uint8_t> second(2112, 0xFF);
        std::copy(rec.begin() + 2112, rec.end(), second.begin());
        EXPECT_TRUE(PageOf(*part, 4092, 1) == second) << n;
        EXPECT_EQ(part->PageData(4092, 2), nullptr) << n;
        for (uint32_t b : {0u, 4091u, 4093u})
            EXPECT_FALSE(part->BlockHasPages(b) && part->PageData(b, 0)) << "socket " << n << " block " << b;
        EXPECT_EQ(part->PagesStored(), 2u) << n;
    }
}

// The map of a short image labels as image data only the blocks that hold
// it; blocks past the image stayed erased though their windows were handed
// over. A block whose program failed is grown bad.
TEST_F(RunTest, MapOfAShortImageLabelsOnlyTheBlocksHoldingIt)
{
    JobSpec job = Job("[socket.2]\nprogram_fail = [{ block = 4, page = 5 }]\n");
    RunOptions opt;
    opt.map_file = dir + "/m.svg";
    std::ostringstream out, err;
    ASSERT_EQ(RunJob(job, opt, out, err), 6) << out.str() << err.str();
    std::ifstream in(dir + "/m.svg");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string svg = ss.str();
    for (unsigned n = 1; n <= 4; n++) {
        const size_t from = svg.find("<g id=\"socket" + std::to_string(n) + "\">");
        ASSERT_NE(from, std::string::npos);
        const std::string group = svg.substr(from, svg.find("</g>", from) - from);
        size_t images = 0;
        for (size_t p = group.find(": image block "); p != std::string::npos; p = group.find(": image block ", p + 1))
            images++;
        // The image's six blocks; socket 2 stopped at its failed block 4.
        EXPECT_EQ(images, n == 2 ? 4u : 6u) << "socket " << n;
        if (n != 2) {
            EXPECT_NE(group.find("<title>block 5: image block 5</title>"), std::string::npos) << n;
        }
        EXPECT_NE(group.find("<title>block 6: untouched</title>"), std::string::npos) << n;
        EXPECT_NE(group.find("<title>block 90: untouched</title>"), std::string::npos) << n;
    }
    EXPECT_NE(svg.find("<title>block 4: grown bad</title>"), std::string::npos);
    EXPECT_NE(svg.find("grown bad</text>"), std::string::npos) << "the legend names every kind";
    EXPECT_NE(svg.find("image data"), std::string::npos);
}

// On a terminal the progress line follows the whole job, not only the
// windows: every step is shown as it begins, saving the state too.
TEST_F(RunTest, ProgressCoversTheWholeJob)
{
    JobSpec job = Job("state = \"st\"\nsockets = [1]\n");
    RunOptions opt;
    opt.progress = true;
    std::ostringstream out, err;
    ASSERT_EQ(RunJob(job, opt, out, err), 0) << out.str() << err.str();
    size_t at = 0;
    for (const char* step : {"set-up...", "power-up...", "erase...", "blank...", "program: 0/", "verify: 0/",
                             "power-down...", "saving the state..."}) {
        size_t found = err.str().find(step, at);
        EXPECT_NE(found, std::string::npos) << step << " (in order)\n" << err.str();
        if (found != std::string::npos)
            at = found;
    }
}

}   // namespace
}   // namespace nandprog
