// State files of sockets that share pages: one page pool beside the socket
// files, sharing again after a load, atomic saves, refusal of damaged pool
// files, and the rewrite of earlier files into the pool.
#include "SocketStore.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sim::NandChip;
using sim::SocketSetup;
using sim::SocketStore;
using sim::StateFileError;

const uint32_t kPageWords = 1056;
const uint32_t kPageBytes = 2112;

std::vector<uint8_t> Pattern(uint32_t block, uint32_t page)
{
    std::vector<uint8_t> p(kPageBytes);
    for (uint32_t i = 0; i < kPageBytes; i++)
        p[i] = static_cast<uint8_t>(block * 3 + page * 5 + i * 7 + (i >> 6));
    return p;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Wait(NandChip& c)
{
    for (int i = 0; i < 100 && !c.Ready(); i++) {
    }
}

void Rows(NandChip& c, uint32_t row)
{
    c.AddressCycle(row & 0xFF);
    c.AddressCycle((row >> 8) & 0xFF);
    c.AddressCycle((row >> 16) & 0xFF);
}

void Program(NandChip& c, uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes, uint64_t tag)
{
    c.CommandCycle(0x80);
    c.AddressCycle(0);
    c.AddressCycle(0);
    Rows(c, block * 64 + page);
    if (tag)
        c.DataInShared(bytes.data(), kPageWords, tag);
    else
        c.DataInBlock(bytes.data(), kPageWords);
    c.CommandCycle(0x10);
    Wait(c);
}

void Erase(NandChip& c, uint32_t block)
{
    c.CommandCycle(0x60);
    Rows(c, block * 64);
    c.CommandCycle(0xD0);
    Wait(c);
}

std::vector<uint8_t> Peek(const NandChip& c, uint32_t block, uint32_t page)
{
    std::vector<uint8_t> out(kPageBytes);
    c.PeekPage(block, page, out.data());
    return out;
}

std::vector<std::string> FilesEndingIn(const std::string& dir, const char* extension)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == extension)
            out.push_back(e.path().string());
    return out;
}

std::vector<std::string> PoolFiles(const std::string& dir) { return FilesEndingIn(dir, ".nandpages"); }
std::vector<std::string> TempFiles(const std::string& dir) { return FilesEndingIn(dir, ".tmp"); }

uint64_t DirBytes(const std::string& dir)
{
    uint64_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += fs::file_size(e.path());
    return n;
}

class StatePool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    // Blocks 2..3 of four sockets programmed in one start per page, as the
    // engine does; a page of its own on socket 4.
    void ProgramFour(SocketStore& store, std::unique_ptr<NandChip> (&chips)[4])
    {
        for (unsigned n = 1; n <= 4; n++) {
            chips[n - 1] = store.Open(n, SocketSetup());
            chips[n - 1]->SetPower(true);
            chips[n - 1]->SetChipEnable(true);
        }
        for (uint32_t b = 2; b <= 3; b++)
            for (uint32_t p = 0; p < 64; p++) {
                const uint64_t tag = sim::NewDataTag();
                for (auto& c : chips)
                    Program(*c, b, p, Pattern(b, p), tag);
            }
        Program(*chips[3], 9, 0, Pattern(9, 0), 0);
    }
    // A directory holding ProgramFour's four sockets, saved by a job of its own.
    void SaveFour()
    {
        SocketStore store(dir);
        std::unique_ptr<NandChip> chips[4];
        ProgramFour(store, chips);
        for (unsigned n = 1; n <= 4; n++)
            store.Save(n, *chips[n - 1]);
    }
    testsupport::ScratchDir scratch{"statepool"};
    std::string dir;
};

TEST_F(StatePool, FourSocketsWithOneImageHoldItOnce)
{
    SaveFour();
    ASSERT_EQ(PoolFiles(dir).size(), 1u);
    const uint64_t data = 128ull * kPageBytes;
    EXPECT_EQ(fs::file_size(PoolFiles(dir)[0]), 32 + 4 * 128 + 4 + data);
    // The socket files: version 2, a record and a reference per page.
    for (unsigned n = 1; n <= 3; n++) {
        std::vector<uint8_t> f = ReadFile(dir + "/" + sim::StateFileName(n));
        ASSERT_GE(f.size(), 64u);
        EXPECT_EQ(f[8], 2);
        EXPECT_EQ(f[56], 1);   // one pool file listed
        EXPECT_EQ(f.size(), 64u + 16 + 8 + 128 * (12 + 8) + 4);
    }
    EXPECT_LE(DirBytes(dir), data * 5 / 4 + 2 * kPageBytes);

    // Loaded again, the sockets share the pages in memory as well.
    SocketStore store(dir);
    std::unique_ptr<NandChip> chips[4];
    for (unsigned n = 1; n <= 4; n++)
        chips[n - 1] = store.Open(n, SocketSetup());
    for (unsigned n = 1; n <= 4; n++) {
        EXPECT_EQ(Peek(*chips[n - 1], 3, 17), Pattern(3, 17));
        EXPECT_EQ(chips[n - 1]->PageData(3, 17), chips[0]->PageData(3, 17));
        EXPECT_EQ(chips[n - 1]->PageProgramCount(2, 63), 1u);
    }
    EXPECT_EQ(Peek(*chips[3], 9, 0), Pattern(9, 0));
    EXPECT_EQ(chips[0]->PageData(9, 0), nullptr);

    // Saved unchanged: no new pool file, the same socket files.
    const std::string pool = PoolFiles(dir)[0];
    const std::vector<uint8_t> before = ReadFile(dir + "/" + sim::StateFileName(2));
    for (unsigned n = 1; n <= 4; n++)
        store.Save(n, *chips[n - 1]);
    EXPECT_EQ(PoolFiles(dir), std::vector<std::string>{pool});
    EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(2)), before);
}

// A page shared by four sockets, then one socket's block erased and another
// socket's page programmed again: after the save and a load the others keep
// their data, and the pool files nobody lists are gone.
TEST_F(StatePool, DivergedSocketsSaveTheirOwnState)
{
    SaveFour();
    {
        SocketStore store(dir);
        std::unique_ptr<NandChip> chips[4];
        for (unsigned n = 1; n <= 4; n++) {
            chips[n - 1] = store.Open(n, SocketSetup());
            chips[n - 1]->SetPower(true);
            chips[n - 1]->SetChipEnable(true);
        }
        Erase(*chips[0], 2);
        Program(*chips[1], 3, 5, std::vector<uint8_t>(kPageBytes, 0x00), 0);
        for (unsigned n = 1; n <= 4; n++)
            store.Save(n, *chips[n - 1]);
    }
    SocketStore store(dir);
    std::unique_ptr<NandChip> chips[4];
    for (unsigned n = 1; n <= 4; n++)
        chips[n - 1] = store.Open(n, SocketSetup());
    EXPECT_EQ(chips[0]->PageData(2, 0), nullptr);
    EXPECT_EQ(chips[0]->BlockEraseCount(2), 1u);
    EXPECT_EQ(Peek(*chips[0], 3, 5), Pattern(3, 5));
    EXPECT_EQ(Peek(*chips[1], 3, 5), std::vector<uint8_t>(kPageBytes, 0x00));
    EXPECT_EQ(chips[1]->PageProgramCount(3, 5), 2u);
    for (unsigned n = 2; n <= 4; n++)
        EXPECT_EQ(Peek(*chips[n - 1], 2, 0), Pattern(2, 0)) << n;
    EXPECT_EQ(Peek(*chips[2], 3, 5), Pattern(3, 5));
    EXPECT_EQ(PoolFiles(dir).size(), 1u);
}

// A save that dies at any stage leaves every socket's previous state, with
// the pool files it needs.
TEST_F(StatePool, SaveThatDiesLeavesTheOldState)
{
    for (const char* stage : {"pool", "write", "sync", "rename"}) {
        SCOPED_TRACE(stage);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        std::vector<std::vector<uint8_t>> old(4);
        {
            SocketStore store(dir);
            std::unique_ptr<NandChip> chips[4];
            ProgramFour(store, chips);
            for (unsigned n = 1; n <= 4; n++)
                store.Save(n, *chips[n - 1]);
            for (unsigned n = 1; n <= 4; n++)
                old[n - 1] = ReadFile(store.PathOf(n));
            const uint64_t tag = sim::NewDataTag();
            for (auto& c : chips) {
                Erase(*c, 2);
                Program(*c, 5, 0, Pattern(5, 0), tag);
            }
            store.SetSaveHook([stage](const char* s) {
                if (std::string(s) == stage)
                    throw std::runtime_error("job died");
            });
            EXPECT_THROW(store.Save(1, *chips[0]), std::runtime_error);
            EXPECT_EQ(ReadFile(store.PathOf(1)), old[0]);
        }
        SocketStore next(dir);
        for (unsigned n = 1; n <= 4; n++) {
            std::unique_ptr<NandChip> c = next.Open(n, SocketSetup());
            EXPECT_EQ(Peek(*c, 2, 7), Pattern(2, 7)) << n;
            EXPECT_EQ(c->PageData(5, 0), nullptr) << n;
        }
    }
}

// Four files of the earlier version with the same pages are read, shared in
// memory, and rewritten into one pool.
TEST_F(StatePool, EarlierFilesOfOneImageAreRewrittenIntoThePool)
{
    for (unsigned n = 1; n <= 4; n++) {
        sim::NandChipConfig cfg;
        cfg.socket = n;
        NandChip c(cfg);
        for (uint32_t p = 0; p < 64; p++)
            c.RestorePage(4, p, Pattern(4, p).data(), 1);
        sim::WriteSocketState(c, dir + "/" + sim::StateFileName(n));
        EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(n))[8], 1);
    }
    {
        SocketStore store(dir);   // one job; it ends (and unlocks the directory) before the next
        std::unique_ptr<NandChip> chips[4];
        for (unsigned n = 1; n <= 4; n++)
            chips[n - 1] = store.Open(n, SocketSetup());
        EXPECT_EQ(chips[3]->PageData(4, 9), chips[0]->PageData(4, 9));
        for (unsigned n = 1; n <= 4; n++)
            store.Save(n, *chips[n - 1]);
    }
    EXPECT_EQ(PoolFiles(dir).size(), 1u);
    EXPECT_LE(DirBytes(dir), 64ull * kPageBytes * 5 / 4);
    SocketStore again(dir);
    std::unique_ptr<NandChip> c = again.Open(3, SocketSetup());
    EXPECT_EQ(Peek(*c, 4, 63), Pattern(4, 63));
}

// A damaged or missing pool file refuses the socket files that need it,
// naming the pool file; nothing is overwritten.
TEST_F(StatePool, DamagedPoolFileIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"missing", [](const std::string& p) { fs::remove(p); }, "cannot open"},
        {"page bytes", [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(32 + 4 * 128 + 4 + 5000);
             f.put('\x5A');
         }, "bad checksum of page 2"},
        {"header", [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekg(40);
             const char c = static_cast<char>(f.get() ^ 0x01);
             f.seekp(40);
             f.put(c);
         }, "bad checksum of the header"},
        {"cut short", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) - 1); }, "do not fit"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        SaveFour();
        const std::string pool = PoolFiles(dir)[0];
        k.damage(pool);
        const std::vector<uint8_t> file = ReadFile(dir + "/" + sim::StateFileName(2));
        SocketStore store(dir);
        try {
            store.Open(2, SocketSetup());
            FAIL() << "accepted";
        } catch (const StateFileError& e) {
            EXPECT_NE(e.reason.find(fs::path(pool).filename().string()), std::string::npos) << e.what();
            EXPECT_NE(e.reason.find(k.says), std::string::npos) << e.what();
        }
        std::unique_ptr<NandChip> fresh = sim::CreateFreshSocket(2, SocketSetup());
        EXPECT_THROW(store.Save(2, *fresh), StateFileError);
        EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(2)), file);
    }
}

// Loaded pages stay in the pool file's mapping. The file cut short by
// someone else while the job runs does not end the process: the lost pages
// read as zeros, and the store saves nothing made from them.
TEST_F(StatePool, PoolFileCutShortDuringTheJobIsNotSaved)
{
    if (!sim::PoolFilesMapped())
        GTEST_SKIP() << "pool pages are read into the page store in this build";
    SaveFour();
    const std::string pool = PoolFiles(dir)[0];
    const std::vector<uint8_t> file = ReadFile(dir + "/" + sim::StateFileName(1));
    SocketStore store(dir);
    std::unique_ptr<NandChip> c = store.Open(1, SocketSetup());
    EXPECT_EQ(Peek(*c, 3, 60), Pattern(3, 60));
    fs::resize_file(pool, 64);
    EXPECT_EQ(Peek(*c, 3, 60), std::vector<uint8_t>(kPageBytes, 0x00));
    try {
        store.Save(1, *c);
        FAIL() << "saved";
    } catch (const StateFileError& e) {
        EXPECT_NE(e.reason.find("cut short"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(1)), file);
}

// The pages the sockets come to share are written to pool files of a set
// size while the job runs; a page that diverges afterwards (a second
// program on one socket, an erase of another's block) is saved as it is
// now, and the files the save finds are the ones it names.
TEST_F(StatePool, SharedPagesGoToPoolFilesWhileTheJobRuns)
{
    {
        SocketStore store(dir);
        store.SetPoolFileBytes(50 * kPageBytes);
        std::unique_ptr<NandChip> chips[4];
        ProgramFour(store, chips);
        store.WriteSharedPagesNow();
        Program(*chips[1], 3, 5, std::vector<uint8_t>(kPageBytes, 0x00), 0);
        Erase(*chips[0], 2);
        // Nothing is under a pool file's name before the save.
        EXPECT_TRUE(PoolFiles(dir).empty());
        for (unsigned n = 1; n <= 4; n++)
            store.Save(n, *chips[n - 1]);
    }
    std::vector<uint64_t> sizes;
    for (const std::string& f : PoolFiles(dir))
        sizes.push_back(fs::file_size(f));
    std::sort(sizes.begin(), sizes.end());
    const auto pool_bytes = [](uint64_t pages) { return 32 + 4 * pages + 4 + pages * kPageBytes; };
    EXPECT_EQ(sizes, (std::vector<uint64_t>{pool_bytes(28), pool_bytes(50), pool_bytes(50)}));
    EXPECT_TRUE(TempFiles(dir).empty());
    for (unsigned n = 2; n <= 4; n++)
        EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(n))[56], 3) << n;   // three pool files listed

    SocketStore store(dir);
    std::unique_ptr<NandChip> chips[4];
    for (unsigned n = 1; n <= 4; n++)
        chips[n - 1] = store.Open(n, SocketSetup());
    EXPECT_EQ(chips[0]->PageData(2, 0), nullptr);
    EXPECT_EQ(Peek(*chips[0], 3, 5), Pattern(3, 5));
    EXPECT_EQ(Peek(*chips[1], 3, 5), std::vector<uint8_t>(kPageBytes, 0x00));
    EXPECT_EQ(chips[1]->PageProgramCount(3, 5), 2u);
    for (unsigned n = 2; n <= 4; n++) {
        EXPECT_EQ(Peek(*chips[n - 1], 2, 0), Pattern(2, 0)) << n;
        EXPECT_EQ(Peek(*chips[n - 1], 3, 63), Pattern(3, 63)) << n;
        EXPECT_EQ(chips[n - 1]->PageData(3, 63), chips[0]->PageData(3, 63)) << n;
    }
    EXPECT_EQ(Peek(*chips[3], 9, 0), Pattern(9, 0));
}

// A job that is not saved leaves no pool file; a job killed while its
// pool files are being written leaves the previous state, and the next job
// removes what it wrote.
TEST_F(StatePool, AJobNotSavedOrKilledLeavesThePreviousState)
{
    {
        SocketStore store(dir);
        std::unique_ptr<NandChip> chips[4];
        for (unsigned n = 1; n <= 4; n++)
            chips[n - 1] = store.Open(n, SocketSetup());
        for (unsigned n = 1; n <= 4; n++)
            store.Save(n, *chips[n - 1]);
    }
    const std::vector<uint8_t> before = ReadFile(dir + "/" + sim::StateFileName(1));
    {
        SocketStore store(dir);
        store.SetPoolFileBytes(50 * kPageBytes);
        std::unique_ptr<NandChip> chips[4];
        ProgramFour(store, chips);
        store.WriteSharedPagesNow();
    }
    EXPECT_TRUE(PoolFiles(dir).empty());
    EXPECT_TRUE(TempFiles(dir).empty());
    EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(1)), before);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SocketStore store(dir);
        store.SetPoolFileBytes(50 * kPageBytes);
        std::unique_ptr<NandChip> chips[4];
        ProgramFour(store, chips);
        store.WriteSharedPagesNow();
        // Killed once the three files are written (or after a while).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            uint64_t bytes = 0;
            for (const std::string& f : TempFiles(dir))
                bytes += fs::file_size(f);
            if (bytes >= 128 * kPageBytes)
                break;
            usleep(1000);
        }
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(TempFiles(dir).size(), 3u);
    EXPECT_TRUE(PoolFiles(dir).empty());
    SocketStore store(dir);
    EXPECT_TRUE(TempFiles(dir).empty());
    for (unsigned n = 1; n <= 4; n++) {
        std::unique_ptr<NandChip> c = store.Open(n, SocketSetup());
        EXPECT_EQ(c->PageData(2, 0), nullptr) << n;
    }
    EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(1)), before);
}

// Several parts saved side by side are saved as one at a time would be:
// each gets its own answer, and a part that may not be saved leaves its
// file as it is while the others are saved.
TEST_F(StatePool, PartsSavedSideBySideAnswerEachForItself)
{
    SaveFour();
    const std::vector<uint8_t> third = ReadFile(dir + "/" + sim::StateFileName(3));
    {
        SocketStore store(dir);
        std::unique_ptr<NandChip> chips[4];
        for (unsigned n : {1u, 2u, 4u}) {
            chips[n - 1] = store.Open(n, SocketSetup());
            chips[n - 1]->SetPower(true);
            chips[n - 1]->SetChipEnable(true);
        }
        chips[2] = sim::CreateFreshSocket(3, SocketSetup());
        const uint64_t tag = sim::NewDataTag();
        for (unsigned n : {1u, 2u, 4u})
            Program(*chips[n - 1], 6, 1, Pattern(6, 1), tag);
        const std::vector<std::exception_ptr> r =
            store.SaveAll({{1, chips[0].get()}, {2, chips[1].get()}, {3, chips[2].get()}, {4, chips[3].get()}});
        ASSERT_EQ(r.size(), 4u);
        EXPECT_FALSE(r[0]);
        EXPECT_FALSE(r[1]);
        EXPECT_FALSE(r[3]);
        try {
            ASSERT_TRUE(r[2]);
            std::rethrow_exception(r[2]);
        } catch (const StateFileError& e) {
            EXPECT_NE(e.reason.find("not loaded by this job"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(dir + "/" + sim::StateFileName(3)), third);
        EXPECT_TRUE(TempFiles(dir).empty());
    }
    SocketStore again(dir);
    for (unsigned n = 1; n <= 4; n++) {
        std::unique_ptr<NandChip> c = again.Open(n, SocketSetup());
        EXPECT_EQ(Peek(*c, 6, 1), n == 3 ? std::vector<uint8_t>(kPageBytes, 0xFF) : Pattern(6, 1)) << n;
        EXPECT_EQ(Peek(*c, 2, 9), Pattern(2, 9)) << n;
    }
}

}  // namespace
