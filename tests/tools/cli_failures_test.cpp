// What the tool does when something goes wrong, as a user runs it: it never
// reports a failure as success, never loses the state of a socket, and says
// what went wrong and where.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ScratchDir.h"
#include "ToolRun.h"

namespace {

using testsupport::Nandprog;
using testsupport::ToolRun;

// "Skip Bad Blocks" with 4000 bad blocks allowed keeps the program range
// (96 blocks) and the jobs short.
const char kSkip[] = "[features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 4000\n";

// Reads the file byte for byte into a string. A file that cannot be opened gives an empty string
// and no error, so a test that needs the file has to establish its existence some other way, as
// the earlier ASSERTs on the exit status of the tool do.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Works on its own copy of the text, so the table's strings stay as they are. With dir "/tmp/x",
// "run {d}/job.toml" becomes "run /tmp/x/job.toml".
std::string Replace(std::string text, const std::string& dir)
{
    // The search starts from the front again after each replacement, so dir itself must not
    // contain "{d}": the loop would then find it again without end. The 3 in the body is the
    // length of "{d}".
    for (size_t at; (at = text.find("{d}")) != std::string::npos;)
        text.replace(at, 3, dir);
    return text;
}

// One row of the table that ToolFailures runs. The rows are written as positional initialisers, so
// a new field in the middle shifts the values of all rows after it.
struct ToolCase {
    // Also becomes the last part of the GoogleTest name, so it must be unique and use only
    // letters, digits and underscores. The test body compares it as well to pick out one row, so
    // renaming that row drops its extra check.
    const char* name;
    // Run before the case in its directory (which holds a 6-block stamped
    // image.bin): a program job on socket 1 into state "st" when true.
    bool programmed_before;
    // Not owned: it points to a literal or into the list kept by Cases(). It must not be null,
    // because the test reads its first character to tell an empty text.
    const char* job;    // job.toml, or empty
    // A text that starts with "sh " is run as a whole command line, which lets a row set shell
    // limits before the tool starts.
    const char* args;   // the tool's arguments; {d} is the case's directory
    // Besides the expected exit status, this selects a check: when it is not 0 and
    // programmed_before is set, the state file of socket 1 must keep its bytes.
    int status;
    // Plain substrings of the joined stdout and stderr. All must occur, but their order is not
    // checked.
    std::vector<const char*> says;       // in what the tool prints
    std::vector<const char*> never;      // never in what it prints
    // Runs after image.bin and the optional first job, but before job.toml is written and the
    // state file is recorded. What it puts into the directory therefore belongs to the starting
    // point. May be null.
    std::function<void(const std::string& dir)> prepare;
    // Runs after the tool, while the directory still exists. May be null.
    std::function<void(const std::string& dir)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; otherwise a
// failure would show the raw bytes of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

const char kRun[] = "run {d}/job.toml";

// Builds the rows. Their statuses follow a pattern: 64 for refused arguments, 65 for a job file or
// image refused before the work, 74 for output that cannot be written, and 6 or 12 when the job
// itself fails, equal to the job result that the tool prints.
std::vector<ToolCase> Cases()
{
    // A std::string, so that a literal can be joined to it with +. The text opens the [features]
    // table, so it has to come after the top-level keys and socket tables; lines added behind it,
    // as in UnaskedFeatures, become further features.
    const std::string skip = kSkip;
    // The rows hold bare pointers into these strings and are used long after this function has
    // returned, hence static.
    static std::vector<std::string> keep;   // the job texts live as long as the cases
    // Stores a composed text and returns a pointer to the stored copy; the temporary made by the +
    // would be gone at the end of the row's expression.
    auto job = [&](const std::string& text) {
        keep.push_back(text);
        return keep.back().c_str();
    };
    // Must come before the first job() call. If the vector grew, it would move its strings, and
    // pointers handed out earlier could dangle, above all those of short strings stored inside the
    // object. The table may thus hold at most 64 such texts; raise the number before going past
    // it.
    keep.reserve(64);
    // The block numbers and sizes in the messages follow from the device's 4096 blocks of 64 pages
    // of 2112 bytes, 135168 bytes a block. With 4075 bad blocks allowed, 4096 - 4075 = 21 blocks
    // remain, 0..20; with 20 allowed, 4076 remain, 0..4075. The 40-block image has 40 * 135168 =
    // 5406720 bytes. Six blocks placed at 4074 end with block 4079, so that image counts 4080 *
    // 135168 = 551485440 bytes. A change to either limit or image size changes the expected texts
    // too.
    return {
        // Data dropped or failures reported as success.
        {"ImagePastTheSchemesRange", false,
         job("job = \"program\"\nimage = \"big.bin\"\nstate = \"st\"\nsockets = [1]\n[features]\n"
             "\"Bad block handling type\" = 1\n\"BB: max allowed\" = 4075\n"),
         kRun, 65,
         {"big.bin: the image (5406720 bytes, data up to image block 39) is larger than what \"Skip Bad Blocks\" "
          "programs: image blocks 0..20; image blocks 21..39 would not be written",
          "\"BB: max allowed\"", "socket state not saved (the image does not fit the scheme's range)"},
         {"result: 0"},
         [](const std::string& d) {
             // Forty blocks reach past the 21 that the scheme programs. A failed ASSERT in a
             // callback leaves only the callback, and the test body goes on.
             ASSERT_EQ(Nandprog("make-image --blocks 40 -o " + d + "/big.bin").status, 0);
         },
         [](const std::string& d) { EXPECT_FALSE(std::filesystem::exists(d + "/st/socket1.nandstate")); }},
        {"SparseImagePastTheSchemesRange", false,
         job("job = \"program\"\nimage_parts = [{ block = 4074, file = \"image.bin\" }]\nsockets = [1]\n"
             "operations = [\"program\"]\n[features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 20\n"),
         kRun, 65,
         {"error: image_parts: the image (551485440 bytes, data up to image block 4079) is larger than what \"Skip Bad "
          "Blocks\" programs: image blocks 0..4075; image blocks 4076..4079 would not be written"},
         {}, nullptr, nullptr},
        // The reserve area at the image's end (image blocks 4002.. with the
        // defaults) is not programmed as it stands: erased there, the image
        // loses nothing.
        {"ErasedReserveAreaPastTheSchemesRange", false,
         job("job = \"program\"\nimage_parts = [{ block = 0, file = \"image.bin\" }, { block = 4090, file = "
             "\"ff.bin\" }]\nsockets = [1]\n[features]\n\"Bad block handling type\" = 210\n"),
         kRun, 0, {"operation verify: ok\n"}, {"would not be written"},
         [](const std::string& d) { std::ofstream(d + "/ff.bin", std::ios::binary) << std::string(135168, '\xFF'); },
         nullptr},
        {"BlockZeroOnlyProgramsPartOfTheImageByDesign", false,
         job("job = \"program\"\nimage = \"image.bin\"\nsockets = [1]\n[features]\n\"Bad block handling type\" = 209\n"),
         kRun, 0,
         {"note: \"Block 0 Only\" programs image block 0 only, as it is meant to: image blocks 1..5 of the image are "
          "not written\n"},
         {}, nullptr, nullptr},
        {"VerifyOfAnImagePastTheSchemesRange", false,
         job("job = \"verify\"\nimage_parts = [{ block = 4074, file = \"image.bin\" }]\nsockets = [1]\n"
             "[features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 20\n"),
         kRun, 65, {"image blocks 0..4075; image blocks 4076..4079 are not verified"}, {}, nullptr, nullptr},
        {"EmptyImage", false, job("job = \"program\"\nimage = \"empty.bin\"\n"), kRun, 65, {"the image is empty"}, {},
         [](const std::string& d) { std::ofstream(d + "/empty.bin"); }, nullptr},
        {"DeviceFileImage", false, job("job = \"program\"\nimage = \"/dev/zero\"\n"), kRun, 65,
         {"'/dev/zero' is not a regular file"}, {}, nullptr, nullptr},
        {"DirectoryImage", false, job("job = \"program\"\nimage = \".\"\n"), kRun, 65, {"is not a regular file"}, {},
         nullptr, nullptr},
        {"NoSocket", false, job("job = \"program\"\nimage = \"image.bin\"\nsockets = []\n"), kRun, 65,
         {"\"sockets\": is empty: no socket takes part"}, {}, nullptr, nullptr},
        {"NoOperation", false, job("job = \"program\"\nimage = \"image.bin\"\noperations = []\n"), kRun, 65,
         {"\"operations\": is empty: no operation to run"}, {}, nullptr, nullptr},
        {"ReadOutputInAMissingFolder", false,
         job("job = \"read\"\nsockets = [1]\noutput = \"nowhere/read.bin\"\n" + skip), kRun, 74,
         {"nowhere/read.bin: cannot write the image read back"}, {}, nullptr, nullptr},
        {"ReadOutputOnAFullDevice", true,
         job("job = \"read\"\nstate = \"st\"\nsockets = [1]\noutput = \"/dev/full\"\n" + skip), kRun, 74,
         {"error: /dev/full: cannot write the image read back"}, {}, nullptr, nullptr},
        {"JsonOnAFullDevice", false, job("job = \"erase\"\nsockets = [1]\n" + skip), "run {d}/job.toml --json /dev/full",
         74, {"/dev/full: cannot write the JSON report"}, {}, nullptr, nullptr},
        {"MapInAMissingFolder", false, job("job = \"erase\"\nsockets = [1]\n" + skip),
         "run {d}/job.toml --map {d}/nowhere/map.svg", 74, {"nowhere/map.svg: cannot write the map"}, {}, nullptr,
         nullptr},
        {"DebugLogInAMissingFolder", false, job("job = \"erase\"\nsockets = [1]\n" + skip),
         "run {d}/job.toml --debug-log {d}/nowhere/debug.log", 74,
         {"nowhere/debug.log: cannot open the debug log for writing; nothing was run"}, {"socket 1:"}, nullptr,
         nullptr},
        {"StateCannotBeSaved", true,
         job("job = \"program\"\nimage = \"image.bin\"\nstate = \"st\"\nsockets = [1]\n" + skip),
         // Files of this job may not grow past 1 KiB: the state file is larger.
         "sh -c \"trap '' XFSZ; ulimit -f 1; exec " NANDPROG_EXE " run {d}/job.toml\"", 74,
         {"error: socket state not saved: socket 1: ", "cannot write: File too large",
          "(its state file keeps the state from before the job)"},
         {"result: 0"}, nullptr, nullptr},
        {"SocketFailsInProgram", false,
         job("job = \"program\"\nimage = \"image.bin\"\nsockets = [1, 2]\n[socket.2]\n"
             "program_fail = [{ block = 2, page = 5 }]\n" + skip),
         kRun, 6, {"operation program: job result 6 (program failed)\n", "socket 2: failed", "  failed in program at block 2 page 5 ("},
         {"operation program: ok"}, nullptr, nullptr},
        {"SchemeRefusesASocket", false,
         job("job = \"program\"\nimage = \"image.bin\"\nsockets = [1, 2]\n[socket.2]\nfactory_bad = [0]\n" + skip),
         kRun, 12,
         {"operation power-up: job result 12 (read failed)\n",
          "  failed in power-up at block 0 page 0 (address 0x0, reported as read): Block 0 is bad on Skt2\n"},
         {}, nullptr, nullptr},

        // "Skip_Inventec" gives its reason on the debug console only.
        {"SchemeRefusesASocketOnTheDebugConsole", false,
         job("job = \"program\"\nimage = \"image.bin\"\nsockets = [1, 2]\n[socket.2]\nfactory_bad = [3]\n"
             "[features]\n\"Bad block handling type\" = 88\n\"BB: max allowed\" = 4000\n"),
         kRun, 12,
         {"  failed in power-up at block 3 (address 0x3800, reported as read): BBMgr_Skip_Inventec::ReportBadBlock() "
          "ERROR:  badblk#3 found within the block#0~#9 is not allowed\n"},
         {"reported as read): StdNand::IDCheckLoop"}, nullptr, nullptr},
        // State directory.
        {"LeftoverTemporaryFileIsRemoved", true,
         job("job = \"erase\"\nstate = \"st\"\nsockets = [1]\n" + skip), kRun, 0, {"socket state saved for socket 1"},
         {}, [](const std::string& d) { std::ofstream(d + "/st/socket1.nandstate.77.1.tmp") << "half a save"; },
         [](const std::string& d) { EXPECT_FALSE(std::filesystem::exists(d + "/st/socket1.nandstate.77.1.tmp")); }},
        {"VerifyLeavesTheStateFilesAlone", true,
         job("job = \"verify\"\nimage = \"image.bin\"\nstate = \"st\"\nsockets = [1]\n" + skip), kRun, 0,
         {"operation verify: ok", "socket state unchanged: nothing to save"}, {}, nullptr, nullptr},
        {"FactoryBadOfAnExistingPartWarns", true,
         job("job = \"verify\"\nimage = \"image.bin\"\nstate = \"st\"\nsockets = [1]\n[socket.1]\n"
             "factory_bad = [5]\n" + skip),
         kRun, 0,
         {"warning: socket 1: factory_bad is ignored: the part comes from its state file ",
          "socket1.nandstate, which keeps its own factory bad blocks; delete that file to start with a fresh part"},
         {}, nullptr, nullptr},
        {"ReadOutputIsTheImage", false,
         job("job = \"read\"\nimage = \"image.bin\"\nsockets = [1]\noutput = \"image.bin\"\n" + skip), kRun, 65,
         {"\"output\": '", "image.bin' is the job's image"}, {}, nullptr, nullptr},
        {"ReadOutputIsAStateFile", true,
         job("job = \"read\"\nstate = \"st\"\nsockets = [1]\noutput = \"st/socket1.nandstate\"\n" + skip), kRun, 65,
         {"is the state file of socket 1"}, {}, nullptr, nullptr},
        {"DumpOntoTheSocketsStateFile", true, "", "dump --state {d}/st --socket 1 -o {d}/st/socket1.nandstate", 64,
         {"is a file of the state directory"}, {}, nullptr,
         [](const std::string& d) {
             // After the refused dump, one to another file has to work, which shows that the state
             // can still be read.
             EXPECT_EQ(Nandprog("dump --state " + d + "/st --socket 1 --blocks 0-0 -o " + d + "/b0.bin").status, 0);
         }},
        {"DumpBlocksThatOverflow", true, "", "dump --state {d}/st --socket 1 --blocks 4294967296-4294967297 -o {d}/x",
         64, {"is not a range A-B of blocks 0..4095"}, {}, nullptr,
         [](const std::string& d) { EXPECT_FALSE(std::filesystem::exists(d + "/x")); }},

        // Messages.
        {"WindowBlocksOutOfRange", false, job("job = \"erase\"\nwindow_blocks = 0\n"), kRun, 65,
         {"\"window_blocks\": must lie in 1..4096"}, {"4294967295"}, nullptr, nullptr},
        {"MakerPastAByte", false, job("job = \"erase\"\n[socket.1]\nwrong_id = { maker = 0x1EC }\n"), kRun, 65,
         {"\"socket.1.wrong_id.maker\": must lie in 0..255"}, {}, nullptr, nullptr},
        {"MissingJobFile", false, "", "run {d}/nothere.toml", 65,
         {"nothere.toml:0: cannot open the job file: No such file or directory"}, {}, nullptr, nullptr},
        {"UnaskedFeatures", false,
         job("job = \"erase\"\nsockets = [1]\n" + skip + "\"Frobnicate\" = 1\n\"BB: max alowed\" = 3\n"), kRun, 0,
         {"warning: special feature \"Frobnicate\" was not asked for by the algorithm or the scheme and has no "
          "effect\n",
          "warning: special feature \"BB: max alowed\" was not asked for by the algorithm or the scheme and has no "
          "effect (did you mean \"BB: max allowed\"?)\n"},
         {}, nullptr, nullptr},
        {"MisspeltRequiredFeature", false,
         job("job = \"erase\"\nsockets = [1]\n[features]\n\"Bad block handlin type\" = 1\n"), kRun, 65,
         {"job.toml: [features]: error 553: Missing parameter: Bad block handling type [Initialize, ",
          "(did you mean \"Bad block handling type\"?)"},
         {"socket 1:"}, nullptr, nullptr},
        {"ImageCarriesABadBlockMark", false,
         job("job = \"program\"\nimage = \"mark.bin\"\nsockets = [1]\n" + skip), kRun, 70,
         {"error 553: ", "[Program, ", "\n  reason (event log): Datafile has invalid bad block mark: blk=0, page=0\n"},
         {},
         [](const std::string& d) {
             // Page 0 of block 0 with its spare's first word cleared: a
             // factory mark in the data.
             std::string page(2112, '\xff');
             // The main area takes 2048 of the 2112 bytes, so the spare begins at index 2048. On
             // this 16-bit device its first word covers indexes 2048 and 2049, and both are
             // cleared.
             page[2048] = 0;
             page[2049] = 0;
             // The temporary stream closes at the end of the statement, so the page is on file
             // before the tool starts. The other one-line ofstream writes rely on the same.
             std::ofstream(d + "/mark.bin", std::ios::binary) << page;
         },
         nullptr},
        {"JobFileIsADirectory", false, "", "run {d}", 65, {"is a directory, not a job file"}, {}, nullptr, nullptr},
    };
}

// Holds no state: each case makes its own directory in the test body, so cases can run in parallel
// or in any order.
class ToolFailures : public ::testing::TestWithParam<ToolCase> {};

// The order matters: image, optional first job, prepare, job.toml, record of the state file, the
// run under test, then the checks. Recording any earlier would count the set-up's own changes as
// the tool's.
TEST_P(ToolFailures, ExitStatusAndMessage)
{
    const ToolCase& c = GetParam();
    // Removed by its destructor, also when an ASSERT returns early, so a failed case leaves no
    // files behind.
    testsupport::ScratchDir scratch("cli_failures");
    // Without a directory the path is empty, and names such as d + "/image.bin" would point at the
    // root of the file system.
    ASSERT_TRUE(scratch.ok());
    const std::string& d = scratch.path();
    // Rows count on six blocks: "image blocks 1..5" and "4076..4079" in their texts come from this
    // size.
    ASSERT_EQ(Nandprog("make-image --blocks 6 -o " + d + "/image.bin").status, 0);
    if (c.programmed_before) {
        // The relative names resolve against the job file's folder, which is why the state turns
        // up under d although the test does not change its working directory.
        std::ofstream(d + "/first.toml") << "job = \"program\"\nimage = \"image.bin\"\nstate = \"st\"\nsockets = [1]\n"
                                         << kSkip;
        ToolRun first = Nandprog("run " + d + "/first.toml");
        // A failed first job would leave no state to compare with, so the case ends here and shows
        // what the tool printed.
        ASSERT_EQ(first.status, 0) << first.out;
    }
    // Calling an empty std::function throws, so rows with nullptr are skipped here and at check.
    if (c.prepare)
        c.prepare(d);
    // With an empty text no job.toml is written: those rows dump, or name a job file that does not
    // exist or is a directory.
    if (*c.job)
        std::ofstream(d + "/job.toml") << c.job;
    // Taken just before the run under test. For rows without a first job it stays empty and is not
    // used.
    std::string state_before = c.programmed_before ? Slurp(d + "/st/socket1.nandstate") : std::string();
    // Kept for the inode number, which the bytes of the file cannot show.
    struct stat before {};
    if (c.programmed_before) {
        ASSERT_EQ(::stat((d + "/st/socket1.nandstate").c_str(), &before), 0);
    }

    // Only the arguments have "{d}" filled in; job texts reach the tool as written. A tool killed
    // by a signal gives status -1, which no row expects.
    ToolRun r = Nandprog(Replace(c.args, d));
    EXPECT_EQ(r.status, c.status) << r.out;
    // EXPECT and not ASSERT, so one run lists all the texts that are absent.
    for (const char* s : c.says)
        EXPECT_NE(r.out.find(s), std::string::npos) << "missing: " << s << "\n" << r.out;
    for (const char* s : c.never)
        EXPECT_EQ(r.out.find(s), std::string::npos) << "unexpected: " << s << "\n" << r.out;
    if (c.check)
        c.check(d);
    // A job that fails or changes nothing leaves the socket's state file as it was.
    if (c.programmed_before && c.status != 0) {
        // Limited to rows that expect a failure, because a successful job may rightly change the
        // file, as the erase in LeftoverTemporaryFileIsRemoved does.
        EXPECT_EQ(Slurp(d + "/st/socket1.nandstate"), state_before);
    }
    // This row succeeds, so the byte comparison above passes it by; the inode is compared instead.
    if (c.programmed_before && std::string(c.name) == "VerifyLeavesTheStateFilesAlone") {
        struct stat after {};
        ASSERT_EQ(::stat((d + "/st/socket1.nandstate").c_str(), &after), 0);
        // A save that writes a new file and renames it over the old one gives a new inode number
        // even when the bytes are equal.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was rewritten";
    }
}

// The lambda names each case after its row, so a single one can be chosen with a filter such as
// Cli/ToolFailures.ExitStatusAndMessage/EmptyImage.
INSTANTIATE_TEST_SUITE_P(Cli, ToolFailures, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.name); });

// The JSON report reads without the source at hand: the device, the scheme
// by ID and name, the image, results by name and code, each failure's
// operation and the bad blocks by kind.
TEST(CliJson, TheReportExplainsItself)
{
    testsupport::ScratchDir scratch("cli_failures");
    ASSERT_TRUE(scratch.ok());
    const std::string& d = scratch.path();
    ASSERT_EQ(Nandprog("make-image --blocks 6 -o " + d + "/image.bin").status, 0);
    // Block 4 is bad from the start on socket 1, and block 2 fails to erase on socket 3, so the
    // report must keep the two kinds of bad block and the two sockets apart.
    std::ofstream(d + "/job.toml") << "job = \"program\"\nimage = \"image.bin\"\nsockets = [1, 3]\n"
                                      "[socket.1]\nfactory_bad = [4]\n[socket.3]\nerase_fail = [{ block = 2 }]\n"
                                   << kSkip;
    ToolRun r = Nandprog("run " + d + "/job.toml --json " + d + "/r.json");
    // An ASSERT, since the report is read next; 10 is also the result expected for the erase
    // operation below.
    ASSERT_EQ(r.status, 10) << r.out;
    // Text that is not JSON, an empty one included, makes parse throw, which GoogleTest reports as
    // a failure of this test.
    nlohmann::json j = nlohmann::json::parse(Slurp(d + "/r.json"));
    EXPECT_EQ(j["device"], "HYN_H9DA4GH2GHAMER_FBGA-107_K402_16bit");
    EXPECT_EQ(j["scheme"], "Skip Bad Blocks");
    EXPECT_EQ(j["scheme_id"], 1);
    EXPECT_EQ(j["scheme_id_hex"], "0x01");
    EXPECT_EQ(j["image"]["file"], d + "/image.bin");
    // 6 blocks * 64 pages * 2112 bytes = 811008.
    EXPECT_EQ(j["image"]["bytes"], 6 * 64 * 2112);
    // Guards the index 1 used next.
    ASSERT_GE(j["operations"].size(), 2u);
    // Compares the whole object, so an extra key in the operation's entry fails the test as well.
    EXPECT_EQ(j["operations"][1], (nlohmann::json{{"name", "erase"}, {"result", 10}, {"result_name", "erase failed"}}));
    for (const auto& line : j["event_log"]) {
        const std::string text = line;
        // The empty check comes first because back() must not be called on an empty string.
        EXPECT_TRUE(text.empty() || text.back() != '\n') << text;
    }
    // The array is indexed from 0 by socket number, including sockets that take no part: index 0
    // is socket 1 and index 2 is socket 3. A kind with no bad blocks must be an empty array, not
    // null or left out.
    EXPECT_EQ(j["sockets"][0]["factory_bad"], nlohmann::json::array({4}));
    EXPECT_EQ(j["sockets"][0]["grown_bad"], nlohmann::json::array());
    EXPECT_EQ(j["sockets"][2]["factory_bad"], nlohmann::json::array());
    EXPECT_EQ(j["sockets"][2]["grown_bad"], nlohmann::json::array({2}));
    // Exactly one entry, and the guard for index 0 below.
    ASSERT_EQ(j["sockets"][2]["failures"].size(), 1u);
    EXPECT_EQ(j["sockets"][2]["failures"][0]["operation"], "erase");
    EXPECT_EQ(j["sockets"][2]["failures"][0]["block"], 2);
}

// A second job on a state directory that a job holds is refused at once,
// naming the directory and the holder; nothing of the holder's is touched.
TEST(CliStateDir, ASecondJobIsRefusedWhileTheFirstHoldsTheDirectory)
{
    testsupport::ScratchDir scratch("cli_failures");
    ASSERT_TRUE(scratch.ok());
    const std::string& d = scratch.path();
    std::filesystem::create_directories(d + "/st");
    // Stands in for a running job: the test process takes the lock file in the state directory
    // itself, so no timing between two tools is involved.
    int fd = ::open((d + "/st/.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to this one opening of the file. A lock requested through another
    // opening conflicts with it, even from a child process that inherited fd.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The holder is written as a decimal number and a line feed; the message is expected to quote
    // the number without the line feed.
    const std::string pid = std::to_string(::getpid()) + "\n";
    ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    std::ofstream(d + "/job.toml") << "job = \"erase\"\nstate = \"st\"\nsockets = [1]\n" << kSkip;
    ToolRun r = Nandprog("run " + d + "/job.toml");
    EXPECT_EQ(r.status, 75) << r.out;
    EXPECT_NE(r.out.find(d + "/st: the state directory is in use by another job (process " + std::to_string(::getpid()) +
                         ")"),
              std::string::npos)
        << r.out;
    // No socket may be reported, which shows that the refusal comes before any work.
    EXPECT_EQ(r.out.find("socket 1:"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(d + "/st/socket1.nandstate"));
    ::close(fd);
    // The lock goes when fd is closed, since the first run has ended and holds no inherited copy.
    // The lock file still carries the old process number, so this also checks that the number
    // alone does not block a job.
    EXPECT_EQ(Nandprog("run " + d + "/job.toml").status, 0);
}

// SIGINT or SIGTERM stops the job at a safe point: the exit status is the
// signal's, the tool says so, and the state files are as before the job.
TEST(CliSignals, AStoppedJobSavesNoHalfJobState)
{
    // Each signal gets a new directory and a new first job. An ASSERT that fails for SIGINT ends
    // the test before SIGTERM is tried.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        testsupport::ScratchDir scratch("cli_failures");
        ASSERT_TRUE(scratch.ok());
        const std::string& d = scratch.path();
        ASSERT_EQ(Nandprog("make-image --blocks 6 -o " + d + "/image.bin").status, 0);
        std::ofstream(d + "/first.toml") << "job = \"program\"\nimage = \"image.bin\"\nstate = \"st\"\nsockets = [1]\n"
                                         << kSkip;
        ASSERT_EQ(Nandprog("run " + d + "/first.toml").status, 0);
        // The reference for the last checks: the job to be stopped erases this same socket, so a
        // saved half-done job would differ from it.
        const std::string before = Slurp(d + "/st/socket1.nandstate");
        // A long job: every block of the four parts erased and read twice.
        std::ofstream(d + "/job.toml") << "job = \"read\"\nstate = \"st\"\noutput = \"read.bin\"\n"
                                          "operations = [\"erase\", \"read\", \"read\"]\n"
                                          "[features]\n\"Bad block handling type\" = 0\n";
        const std::string log = d + "/debug.log";
        // Forked directly because the test needs the tool's own process number for the signal;
        // Nandprog() goes through a shell and returns only when the tool has ended.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Both output streams go to one file, since the expected messages are searched for
            // without regard to the stream.
            int out = ::open((d + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(NANDPROG_EXE, NANDPROG_EXE, "run", (d + "/job.toml").c_str(), "--debug-log", log.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the job runs (its debug console has begun), then stop it.
        std::error_code ec;
        // Waits at most about 2000 * 5 ms = 10 s. If the log stays empty, the signal is sent all
        // the same and the checks below decide.
        for (int i = 0; i < 2000; i++) {
            // With the error code this does not throw while the log is not there yet. It then
            // returns the largest value, which is above 0, so ec has to be tested as well as the
            // size.
            const uintmax_t size = std::filesystem::file_size(log, ec);
            if (!ec && size > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(child, sig);
        int st = 0;
        // Blocks until the tool has ended, so its output and state files are final when they are
        // read.
        ASSERT_EQ(::waitpid(child, &st, 0), child);
        ASSERT_TRUE(WIFEXITED(st)) << "the tool died of the signal instead of stopping";
        const std::string out = Slurp(d + "/out.txt");
        // The shell's convention for signals: SIGINT is 2, giving 130, and SIGTERM is 15, giving
        // 143. The tool has to exit with this number itself.
        EXPECT_EQ(WEXITSTATUS(st), 128 + sig) << out;
        EXPECT_NE(out.find(sig == SIGINT ? "stopped by SIGINT at a safe point" : "stopped by SIGTERM at a safe point"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("socket state not saved (the job was stopped before its end)"), std::string::npos) << out;
        EXPECT_EQ(Slurp(d + "/st/socket1.nandstate"), before);
        // Even if the signal arrives after a read has begun, a stopped job must leave no partial
        // output file.
        EXPECT_FALSE(std::filesystem::exists(d + "/read.bin"));
    }
}

}  // namespace
