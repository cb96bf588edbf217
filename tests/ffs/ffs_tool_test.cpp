// The FlashFX and i.MX schemes as a user runs them: the built nandprog with a
// job file of each scheme's settings.
#include <gtest/gtest.h>

#include <stdint.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace {

using testsupport::Nandprog;
using testsupport::ToolRun;

// Runs the built nandprog once for a row of the scheme table and checks its exit status and
// printed text. For a row, the test makes an image and a record block in a scratch directory,
// writes a job file with the row's settings and bad block 5 on socket 3, and starts the tool on
// it. The record has to exist before the run, because the Skip_MX31 row names it in its job.
void Le32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A Skip_MX31 record block: the signature and every entry unused.
void WriteMx31Record(const std::string& path)
{
    // One whole block, 64 pages of 2048 + 64 bytes; whatever is not set below stays FF.
    std::vector<uint8_t> rec(64 * 2112, 0xFF);
    Le32(rec, 0, 0x400DB1B1u);
    // Entry 8 lies at 100 + 48 * 8 = 484 and entry 9 at 116 + 48 * 9 = 548, 16 bytes further on
    // than the plain step of 48 would give.
    for (uint32_t k = 0; k < 16; k++)
        Le32(rec, (k <= 8 ? 100 : 116) + 48 * k, 255);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
}

struct SchemeJob {
    uint32_t id;
    const char* name;
    const char* features;   // besides "Bad block handling type"
    const char* keys;       // other job keys
    // Expected exit status; a value other than 0 also drops the check for the "result: 0" line.
    int status;
    const char* line;   // what the tool prints
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SchemeJob; without it a failing parameter is shown as raw bytes.
void PrintTo(const SchemeJob& j, std::ostream* os) { *os << j.id << " \"" << j.name << "\""; }

const SchemeJob kJobs[] = {
    {84, "Skip with DPS", "", "", 70, "error 553: device data width specified niether 16 nor 8!?"},
    {76, "Datalight FlashFX Pro 3.0", "", "factory_mark_words = [0, 2]\n", 0, "socket 3: active, bad blocks: 5"},
    {134, "Skip_MX31", "", "work_space = 84480\nimage_parts = [{ block = 4092, file = \"rec.bin\" }]\n", 0,
     "socket 3: active, bad blocks: 5"},
    {141, "TI X-Loader and FFX3.0", "", "factory_mark_words = [0, 2]\n", 0, "socket 3: active, bad blocks: 5"},
    {142, "FlashFX Pro 3.0 with MarvelECC", "", "factory_mark_words = [0, 2]\n", 0, "socket 3: active, bad blocks: 5"},
    {206, "Datalight FlashFX Pro 3.3", "", "", 0, "socket 3: active, bad blocks: 5"},
    {208, "FlashFX Pro 3.3 with BCM5892", "\"BB: mark mask\" = 0xFF00\n", "", 0, "socket 3: active, bad blocks: 5"},
    {210, "Datalight FlashFX Pro 4.1", "", "factory_mark_words = [0, 2]\n", 0, "socket 3: active, bad blocks: 5"},
    {212, "FlashFX Pro 4.1 with OMAP", "", "factory_mark_words = [0, 2]\n", 0, "socket 3: active, bad blocks: 5"},
    {263, "Datalight FlashFX Tera", "\"ECC store from\" = 32\n\"Check BB Marker In DataFile\" = 0\n", "", 0,
     "socket 3: active, bad blocks: 5"},
};

// One test per scheme: each job runs over the whole device.
class FfsTool : public ::testing::TestWithParam<SchemeJob> {};

TEST_P(FfsTool, SchemeRunsFromAJobFile)
{
    const SchemeJob& c = GetParam();
    testsupport::ScratchDir scratch("ffs_tool_test");
    ASSERT_TRUE(scratch.ok());
    const std::string& d = scratch.path();
    ASSERT_EQ(Nandprog("make-image --pattern stamp --blocks 8 -o " + d + "/image.bin").status, 0);
    WriteMx31Record(d + "/rec.bin");
    const std::string job = d + "/job" + std::to_string(c.id) + ".toml";
    // TOML assigns a key to the table header above it, so the row's general keys go before
    // [features] and its scheme settings right after the id.
    std::ofstream(job) << "job = \"program\"\noperations = [\"program\", \"verify\"]\nimage = \"image.bin\"\n"
                       << c.keys << "[features]\n\"Bad block handling type\" = " << c.id << "\n"
                       << c.features << "[socket.3]\nfactory_bad = [5]\n";
    ToolRun r = Nandprog("run " + job);
    EXPECT_EQ(r.status, c.status) << r.out;
    // The newline closes the name, so a longer scheme name with the same start does not pass.
    EXPECT_NE(r.out.find(std::string("Bad blocking scheme = ") + c.name + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    if (c.status == 0) {
        EXPECT_NE(r.out.find("result: 0\n"), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, FfsTool, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<SchemeJob>& i) {
                             // Parameter names may hold only letters, digits and underscores and
                             // must be unique, hence the id and not the scheme name.
                             return "Id" + std::to_string(i.param.id);
                         });

}   // namespace
