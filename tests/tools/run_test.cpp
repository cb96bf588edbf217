// Jobs as a user runs them: results, exit status, JSON and the block map.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ImagePattern.h"
#include "JobFile.h"
#include "JobRunner.h"
#include "ScratchDir.h"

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
    JobSpec Job(const std::string& extra)
    {
        std::string text = "job = \"program\"\nimage = \"image.bin\"\non_fail = \"continue\"\nwindow_blocks = 4\n" +
                           extra + "\n[features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 20\n";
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
    EXPECT_NE(out.str().find("failed: program at block 2 page 5"), std::string::npos);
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

}  // namespace
}  // namespace nandprog
