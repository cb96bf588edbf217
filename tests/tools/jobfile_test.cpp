// The job file as a user writes it: what is accepted, and what each
// mistake is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "JobFile.h"
#include "ScratchDir.h"

namespace nandprog {
namespace {

TEST(JobFile, DefaultsAndFeatures)
{
    JobSpec s = ParseJob("job = \"erase\"\n"
                         "sockets = [2, 4]\n"
                         "on_fail = \"stop\"\n"
                         "[features]\n"
                         "\"Bad block handling type\" = 1\n"
                         "\"BB: max allowed\" = 20\n"
                         "\"Some text\" = \"abc\"\n",
                         "/jobs/j.toml");
    EXPECT_EQ(s.job, JobType::Erase);
    EXPECT_EQ(s.operations, std::vector<std::string>{"erase"});
    EXPECT_EQ(s.sockets, (std::vector<unsigned>{2, 4}));
    EXPECT_TRUE(s.stop_on_fail);
    EXPECT_EQ(s.features.at("Bad block handling type"), 1u);
    EXPECT_EQ(s.features.at("BB: max allowed"), 20u);
    EXPECT_EQ(s.text_features.at("Some text"), "abc");
    EXPECT_EQ(ParseJob("job = \"read\"\n", "j.toml").operations, std::vector<std::string>{"read"});
    EXPECT_EQ(DefaultOperations(JobType::Program), (std::vector<std::string>{"erase", "blank", "program", "verify"}));
}

TEST(JobFile, SocketTablesGiveFactoryBadBlocksAndFaults)
{
    JobSpec s = ParseJob("job = \"erase\"\n"
                         "fpga = \"accelerated\"\n"
                         "image_source = \"stream\"\n"
                         "window_blocks = 8\n"
                         "[socket.2]\n"
                         "factory_bad = [7, 100]\n"
                         "program_fail = [{ block = 300, page = 5 }]\n"
                         "erase_fail = [{ block = 20 }]\n"
                         "bitflips = [{ block = 40, page = 3, bits = 3 }]\n"
                         "stuck_busy = false\n",
                         "j.toml");
    EXPECT_EQ(s.fpga, FpgaClass::Accelerated);
    EXPECT_TRUE(s.stream);
    EXPECT_EQ(s.window_blocks, 8u);
    const SocketSpec& k = s.socket[1];
    EXPECT_EQ(k.factory_bad, (std::vector<uint32_t>{7, 100}));
    ASSERT_EQ(k.faults.program_fail.size(), 1u);
    EXPECT_EQ(k.faults.program_fail[0].block, 300u);
    EXPECT_EQ(k.faults.program_fail[0].page, 5u);
    ASSERT_EQ(k.faults.erase_fail.size(), 1u);
    EXPECT_EQ(k.faults.erase_fail[0].block, 20u);
    ASSERT_EQ(k.faults.bit_flips.size(), 1u);
    EXPECT_EQ(k.faults.bit_flips[0].count, 3u);
    EXPECT_FALSE(k.faults.stuck_busy.enabled);
    EXPECT_TRUE(s.socket[0].factory_bad.empty());
}

TEST(JobFile, ImageIsRelativeToTheJobFile)
{
    testsupport::ScratchDir scratch("jobfile_test");
    ASSERT_TRUE(scratch.ok());
    const std::string& dir = scratch.path();
    std::ofstream(dir + "/img.bin") << "x";
    JobSpec s = ParseJob("image = \"img.bin\"\n", dir + "/job.toml");
    EXPECT_EQ(s.image, dir + "/img.bin");
}

TEST(JobFile, ImagePartsAndHostAnswers)
{
    testsupport::ScratchDir scratch("jobfile_test");
    ASSERT_TRUE(scratch.ok());
    const std::string& dir = scratch.path();
    const std::string block(static_cast<size_t>(2112) * 64, 'x');
    std::ofstream(dir + "/img.bin") << block << block;   // image blocks 0 and 1
    std::ofstream(dir + "/rec.bin") << "r";
    std::ofstream(dir + "/top.bin") << block;
    JobSpec s = ParseJob("image = \"img.bin\"\nimage_parts = [{ block = 4095, file = \"top.bin\" }, "
                         "{ block = 2, file = \"rec.bin\" }]\nfactory_mark_words = [0, 5]\nwork_space = 4096\n"
                         "host_flag_8 = false\n",
                         dir + "/job.toml");
    ASSERT_EQ(s.image_parts.size(), 2u);
    EXPECT_EQ(s.image_parts[0].block, 2u);
    EXPECT_EQ(s.image_parts[0].file, dir + "/rec.bin");
    EXPECT_EQ(s.image_parts[1].block, 4095u);
    EXPECT_EQ(s.factory_mark_words, (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(s.work_space, 4096u);
    EXPECT_FALSE(s.host_flag_8);
    JobSpec d = ParseJob("image_parts = [{ block = 9, file = \"rec.bin\" }]\njob = \"program\"\n", dir + "/job.toml");
    EXPECT_TRUE(d.image.empty()) << "image parts alone are an image";
    EXPECT_EQ(d.factory_mark_words, std::vector<uint32_t>{0});
    EXPECT_EQ(d.work_space, 1u << 20);
    EXPECT_TRUE(d.host_flag_8);

    // Parts share no block with each other nor with the image; none runs
    // past the device.
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"image = \"img.bin\"\nimage_parts = [{ block = 1, file = \"rec.bin\" }]\n",
         "the part at image block 1 (blocks 1..1) overlaps the image (blocks 0..1)"},
        {"image_parts = [{ block = 5, file = \"img.bin\" }, { block = 6, file = \"rec.bin\" }]\n",
         "overlaps the part at image block 5"},
        {"image_parts = [{ block = 4095, file = \"img.bin\" }]\n", "runs past the device"},
    };
    for (const auto& c : bad) {
        try {
            ParseJob(c.text, dir + "/job.toml");
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const JobFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

struct BadJob {
    const char* name;
    const char* text;
    unsigned line;
    const char* key;
    const char* says;
};

TEST(JobFile, MistakesNameTheFileTheLineAndTheKey)
{
    const BadJob cases[] = {
        {"unknown key", "job = \"program\"\ncolour = \"red\"\n", 2, "colour", "unknown key"},
        {"unknown job type", "job = \"burn\"\n", 1, "job", "unknown job type 'burn'"},
        {"job of the wrong type", "job = 3\n", 1, "job", "must be a string"},
        {"unknown operation", "operations = [\"erase\", \"zap\"]\n", 1, "operations", "unknown operation 'zap'"},
        {"socket outside 1..4", "\n\nsockets = [1, 5]\n", 3, "sockets", "socket 5 does not exist"},
        {"socket zero", "sockets = [0]\n", 1, "sockets", "socket 0 does not exist"},
        {"socket twice", "sockets = [2, 2]\n", 1, "sockets", "listed twice"},
        {"policy", "on_fail = \"maybe\"\n", 1, "on_fail", "\"continue\" or \"stop\""},
        {"feature not a number", "[features]\n\"BB: max allowed\" = 1.5\n", 2, "BB: max allowed", "integer"},
        {"negative feature", "[features]\n\"x\" = -1\n", 2, "x", "0..4294967295"},
        {"missing image file", "job = \"program\"\nimage = \"no-such-file.bin\"\n", 2, "image", "cannot be read"},
        {"program without image", "job = \"program\"\n", 1, "image", "need an image"},
        {"other device", "device = \"OTHER\"\n", 1, "device", "unknown device"},
        {"not TOML", "job = \n", 1, "", ""},
        {"unknown FPGA class", "fpga = \"fast\"\n", 1, "fpga", "unknown FPGA class 'fast'"},
        {"image source", "image_source = \"pipe\"\n", 1, "image_source", "\"window\" or \"stream\""},
        {"window of no blocks", "window_blocks = 0\n", 1, "window_blocks", "1..4096"},
        {"socket table 5", "[socket.5]\nfactory_bad = [1]\n", 1, "socket.5", "does not exist"},
        {"factory bad past the device", "[socket.2]\nfactory_bad = [4096]\n", 2, "socket.2.factory_bad",
         "past the device"},
        {"unknown fault", "[socket.1]\nmelt = true\n", 2, "socket.1.melt", "unknown key"},
        {"fault without block", "[socket.1]\nerase_fail = [{ after = 2 }]\n", 2, "socket.1.erase_fail.block",
         "missing"},
        {"page past the block", "[socket.1]\nprogram_fail = [{ block = 3, page = 64 }]\n", 2,
         "socket.1.program_fail.page", "0..63"},
        {"stuck busy not a flag", "[socket.3]\nstuck_busy = 1\n", 2, "socket.3.stuck_busy", "true or false"},
        {"mark word past the spare area", "factory_mark_words = [0, 32]\n", 1, "factory_mark_words",
         "past the spare area"},
        {"mark word twice", "factory_mark_words = [3, 3]\n", 1, "factory_mark_words", "listed twice"},
        {"no mark word", "factory_mark_words = []\n", 1, "factory_mark_words", "at least one"},
        {"work space too large", "work_space = 268435457\n", 1, "work_space", "0..268435456"},
        {"host flag 8 not a flag", "host_flag_8 = 1\n", 1, "host_flag_8", "true or false"},
        {"image parts not an array", "image_parts = 3\n", 1, "image_parts", "must be an array"},
        {"image part past the device", "image_parts = [{ block = 4096, file = \"r.bin\" }]\n", 1, "image_parts.block",
         "past the device"},
        {"image part without file", "image_parts = [{ block = 7 }]\n", 1, "image_parts.file", "missing"},
        {"image part file missing", "image_parts = [{ block = 7, file = \"no-such.bin\" }]\n", 1, "image_parts.file",
         "cannot be read"},
        {"image part unknown key", "image_parts = [{ block = 7, file = \"r.bin\", size = 2 }]\n", 1, "image_parts.size",
         "unknown key"},
    };
    for (const BadJob& c : cases) {
        try {
            ParseJob(c.text, "/jobs/bad.toml");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const JobFileError& e) {
            EXPECT_EQ(e.file, "/jobs/bad.toml") << c.name;
            EXPECT_EQ(e.line, c.line) << c.name;
            EXPECT_EQ(e.key, c.key) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("/jobs/bad.toml:" + std::to_string(c.line) + ": ", 0), 0u)
                << e.what();
        }
    }
}

}   // namespace
}   // namespace nandprog
