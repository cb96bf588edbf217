// The command line as a user runs it: the built nandprog, its exit statuses
// and what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace {

using testsupport::Nandprog;
using testsupport::ToolRun;

TEST(Cli, UsageErrorsAndVersion)
{
    EXPECT_EQ(Nandprog("").status, 64);
    EXPECT_EQ(Nandprog("frobnicate").status, 64);
    ToolRun v = Nandprog("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("nandprog ", 0), 0u);
    EXPECT_EQ(Nandprog("--help").status, 0);
    // run's help lists the job-file keys and every exit status.
    ToolRun help = Nandprog("run --help");
    EXPECT_EQ(help.status, 0);
    for (const char* s : {"image_parts", "[socket.N]", "[features]", "64 bad usage", "65 bad input", "74 a file",
                          "75 another job holds the state directory", "130 / 143"})
        EXPECT_NE(help.out.find(s), std::string::npos) << s << "\n" << help.out;
}

TEST(Cli, SchemesListsTheRegistryInOrder)
{
    ToolRun r = Nandprog("schemes");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("0\t0x00\tNone\n1\t0x01\tSkip Bad Blocks\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n181\t0xB5\tSkip with Atmel BBM Largepage\n"), std::string::npos) << r.out;
}

// The JSON listing says where each scheme lives; a row that registers
// another scheme's class names its own file.
TEST(Cli, SchemesJsonNamesEachSchemesSourceFile)
{
    ToolRun r = Nandprog("schemes --json");
    EXPECT_EQ(r.status, 0);
    for (const char* entry : {"\"file\": \"..\\\\BBMgr_Skip.cpp\",\n    \"hex\": \"0x01\",\n    \"id\": 1,\n    \"name\": \"Skip Bad Blocks\",\n"
                              "    \"path\": \"bbm/skip/BBMgr_Skip.cpp\"",
                              "\"hex\": \"0xB5\",\n    \"id\": 181,\n    \"name\": \"Skip with Atmel BBM Largepage\",\n"
                              "    \"path\": \"bbm/skip/BBMgr_Skip_Atmel_Largepage.cpp\""})
        EXPECT_NE(r.out.find(entry), std::string::npos) << entry << "\n" << r.out;
}

TEST(Cli, BadJobFileNamesTheFileLineAndKey)
{
    testsupport::ScratchDir scratch("cli_test");
    ASSERT_TRUE(scratch.ok());
    const std::string& d = scratch.path();
    std::ofstream(d + "/bad.toml") << "job = \"program\"\n\nsockets = [1, 7]\n";
    ToolRun r = Nandprog("run " + d + "/bad.toml");
    EXPECT_EQ(r.status, 65);
    EXPECT_NE(r.out.find(d + "/bad.toml:3: \"sockets\": socket 7 does not exist"), std::string::npos) << r.out;
}

// Program with no bad-block handling, then dump: the socket's pages are the
// image's own bytes.
TEST(Cli, ProgramThenDumpGivesTheImageBack)
{
    testsupport::ScratchDir scratch("cli_test");
    ASSERT_TRUE(scratch.ok());
    const std::string& d = scratch.path();
    ASSERT_EQ(Nandprog("make-image --pattern stamp --blocks 3 -o " + d + "/image.bin").status, 0);
    std::ofstream(d + "/job.toml") << "job = \"program\"\nimage = \"image.bin\"\nstate = \"sockets\"\nsockets = [2]\n"
                                      "[features]\n\"Bad block handling type\" = 0\n";
    ToolRun r = Nandprog("run " + d + "/job.toml --json " + d + "/r.json");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("socket 2: active, bad blocks: none"), std::string::npos) << r.out;
    ASSERT_EQ(Nandprog("dump --state " + d + "/sockets --socket 2 --blocks 0-2 -o " + d + "/dump.bin").status, 0);
    std::ifstream a(d + "/image.bin", std::ios::binary), b(d + "/dump.bin", std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str().size(), 3u * 64 * 2112);
    EXPECT_TRUE(sa.str() == sb.str());
    // A socket without a state file is an error that names it.
    ToolRun missing = Nandprog("dump --state " + d + "/sockets --socket 3 -o " + d + "/x.bin");
    EXPECT_EQ(missing.status, 65);
    EXPECT_NE(missing.out.find("socket3.nandstate"), std::string::npos) << missing.out;
}

}  // namespace
