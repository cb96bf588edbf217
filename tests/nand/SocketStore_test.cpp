// Socket state files: layout, round trip, atomic save, refusal of damaged
// or foreign files, and the raw dump.
#include "SocketStore.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim::BadBlockMark;
using sim::NandChip;
using sim::NandChipConfig;
using sim::SocketSetup;
using sim::SocketStore;
using sim::StateFileError;

// Bytes of one page with its spare area: (1024 main words + 32 spare words) * 2 = 2112. Spare
// bytes start at offset 2048, where the factory marks are checked below.
const uint32_t kPageBytes = 2112;
// The same page counted in 16-bit words, the unit DataInBlock takes; buffers and PeekPage work in
// bytes.
const uint32_t kPageWords = 1056;

// CRC-32 straight from its definition, one bit at a time.
uint32_t ReferenceCrc(const std::vector<uint8_t>& data, size_t len)
{
    // The register starts as all ones and is inverted at the end, so zero bytes of input give 0,
    // which the length 0 cases below rely on.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, with no error of its own; the
    // comparison in the test then shows it.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void PutLe32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    // Lowest byte first, by shifts, so the result does not depend on the byte order of the host:
    // 1024 becomes 00 04 00 00.
    for (int i = 0; i < 4; i++)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Recomputes the trailer so that a change inside reaches the record checks.
void FixCrc(std::vector<uint8_t>& b)
{
    // The last four bytes are the checksum and everything before them is covered, header included.
    // The buffer must hold at least four bytes; the entries with fix_crc set change bytes in place
    // and keep the full length.
    PutLe32(b, b.size() - 4, ReferenceCrc(b, b.size() - 4));
}

// A page whose bytes say where they belong.
std::vector<uint8_t> Stamped(uint32_t block, uint32_t page)
{
    std::vector<uint8_t> p(kPageBytes);
    // Odd bytes carry the block and even bytes the page, both mixed with the word index. Block 10,
    // page 63 starts 63, 10, 62, 11, so a page stored under the wrong address or shifted by a word
    // does not compare equal.
    for (uint32_t i = 0; i < kPageBytes; i++)
        p[i] = static_cast<uint8_t>((i & 1) ? block + i / 2 : page ^ (i / 2));
    return p;
}

void Wait(NandChip& c)
{
    // Polls at most 100 times, so a chip that stays busy makes a later expectation fail instead of
    // hanging the test.
    for (int i = 0; i < 100 && !c.Ready(); i++) {
    }
}

void RowCycles(NandChip& c, uint32_t row)
{
    // The row is block * 64 + page, sent low byte first. Block 10, page 63 is row 703 = 0x2BF and
    // goes out as BF, 02, 00. The last row, 262143, needs 18 bits, hence the third cycle.
    c.AddressCycle(row & 0xFF);
    c.AddressCycle((row >> 8) & 0xFF);
    c.AddressCycle((row >> 16) & 0xFF);
}

// A page program as the engine sends it, data by block transfer.
void ProgramPage(NandChip& c, uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes)
{
    c.CommandCycle(0x80);
    // Two column cycles of zero start the data at the first word, so the transfer that follows
    // fills main and spare area in one go.
    c.AddressCycle(0);
    c.AddressCycle(0);
    RowCycles(c, block * 64 + page);
    c.DataInBlock(bytes.data(), kPageWords);
    // The confirm command starts the actual program; until then the data only sits in the chip's
    // page register.
    c.CommandCycle(0x10);
    Wait(c);
}

void EraseBlock(NandChip& c, uint32_t block)
{
    c.CommandCycle(0x60);
    // An erase addresses a row only, with no column cycles; the row given is that of page 0 of the
    // block.
    RowCycles(c, block * 64);
    c.CommandCycle(0xD0);
    Wait(c);
}

SocketSetup PlainSetup()
{
    SocketSetup s;
    // These two bytes follow maker and device code in the saved identity, after a count byte of 2.
    s.chip.id.extra = {0x90, 0x55};
    return s;
}

class StateDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // path.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    testsupport::ScratchDir scratch{"nandstate"};
    std::string dir;
};

// ---------------------------------------------------------------------------

TEST(StateCrc, MatchesTheDefinition)
{
    const std::string check = "123456789";
    // The well-known check value of this CRC ties the result to a number from outside; the
    // comparisons below only show that two implementations agree.
    EXPECT_EQ(sim::StateCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
    // Lengths of zero and on both sides of 8 and 16 catch a loop that mishandles the bytes left
    // over after its last full step.
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 2999u, 3000u})
        EXPECT_EQ(sim::StateCrc32(data.data(), len), ReferenceCrc(data, len)) << len;
    // Continued over two pieces it gives the same as over the whole.
    uint32_t part = sim::StateCrc32(data.data(), 1001);
    // The third argument is the finished CRC of the bytes before, as returned, not the raw
    // register. 1001 + 1999 covers all 3000 bytes, split at an odd offset.
    EXPECT_EQ(sim::StateCrc32(data.data() + 1001, 1999, part), ReferenceCrc(data, 3000));
}

// Long runs take a faster path where the processor has one: every length
// around its 16- and 64-byte steps, from every alignment, continued from a
// CRC of earlier bytes, agrees with the bit-by-bit definition.
TEST(StateCrc, EveryLengthAndAlignmentAgrees)
{
    std::vector<uint8_t> data(700);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 167 + (i >> 5) + 3);
    // Sixteen consecutive offsets meet every alignment modulo 16, wherever the vector's own buffer
    // happens to start.
    for (size_t off = 0; off < 16; off++) {
        // ReferenceCrc reads from the start of a vector, so it gets a copy that begins at the
        // offset under test.
        std::vector<uint8_t> tail(data.begin() + static_cast<std::ptrdiff_t>(off), data.end());
        for (size_t len = 0; len + off < 300; len++)
            ASSERT_EQ(sim::StateCrc32(data.data() + off, len), ReferenceCrc(tail, len)) << off << " " << len;
    }
    const uint32_t head = sim::StateCrc32(data.data(), 5);
    EXPECT_EQ(sim::StateCrc32(data.data() + 5, 695, head), ReferenceCrc(data, 700));
}

TEST_F(StateDir, FreshFileLayoutWorkedOutByHand)
{
    // With no programs, erases or factory marks the file is as small as it gets: 64 header bytes,
    // 16 identity bytes and the checksum, 84 in all.
    SocketStore store(dir);
    std::unique_ptr<NandChip> chip = store.Open(2, PlainSetup());
    EXPECT_TRUE(store.Created(2));
    EXPECT_FALSE(store.Exists(2));   // nothing is written before the job ends
    store.Save(2, *chip);
    std::vector<uint8_t> b = ReadFile(store.PathOf(2));
    std::vector<uint8_t> want = {
        'N', 'P', 'S', 'O', 'C', 'K', 'E', 'T',   // magic
        0x01, 0x00, 0x00, 0x00,                   // version 1
        0x40, 0x00, 0x00, 0x00,                   // header bytes 64
        0x00, 0x10, 0x00, 0x00,                   // 4096 blocks
        0x40, 0x00, 0x00, 0x00,                   // 64 pages per block
        0x00, 0x04, 0x00, 0x00,                   // 1024 main words
        0x20, 0x00, 0x00, 0x00,                   // 32 spare words
        0x10, 0x00, 0x00, 0x00,                   // x16
        0x02, 0x00, 0x00, 0x00,                   // host socket 2
        0x00, 0x00, 0x00, 0x00,                   // no block records
        0x00, 0x00, 0x00, 0x00,                   // no page records
        0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // body: the identity only
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // reserved
        0xAD, 0xBC, 0x02, 0x90, 0x55, 0x00, 0x00, 0x00,   // identity
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    // Taken before the four bytes are appended, because the checksum does not cover itself.
    uint32_t crc = ReferenceCrc(want, want.size());
    for (int i = 0; i < 4; i++)
        want.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    EXPECT_EQ(b, want);
    EXPECT_EQ(std::filesystem::path(store.PathOf(2)).filename().string(), "socket2.nandstate");
}

TEST_F(StateDir, FreshDeviceWithEightyBadBlocksStaysUnderOneMiB)
{
    SocketSetup setup = PlainSetup();
    // Spreads the marks over the device without repeating a block: 3, 54, 105 and so on up to 79 *
    // 51 + 3 = 4032, below the 4096 blocks there are.
    for (uint32_t k = 0; k < 80; k++)
        setup.factory_bad.push_back(BadBlockMark::SpareWord(k * 51 + 3));
    SocketStore store(dir);
    std::unique_ptr<NandChip> chip = store.Open(1, setup);
    store.Save(1, *chip);
    // Header, identity, 80 block records, 160 mark pages, checksum.
    const uint64_t expect = 64 + 16 + 80 * 12 + 160 * (12 + kPageBytes) + 4;
    // The sum is 340884 bytes. An exact match shows that just the two marked pages of each bad
    // block are stored, and nothing for erased pages.
    EXPECT_EQ(std::filesystem::file_size(store.PathOf(1)), expect);
    EXPECT_LT(expect, 1u << 20);
}

TEST_F(StateDir, RoundTripKeepsPagesCountsFlagsAndIdentity)
{
    SocketSetup setup = PlainSetup();
    setup.factory_bad.push_back(BadBlockMark::SpareWord(5));
    setup.factory_bad.push_back(BadBlockMark::SpareByte(6, true));
    setup.chip.faults.program_fail.push_back({12, 1, 0});
    std::string map;
    {
        // The inner scope ends this job and frees the directory; otherwise the second store below
        // would be refused.
        SocketStore store(dir);
        std::unique_ptr<NandChip> chip = store.Open(4, setup);
        chip->SetPower(true);
        chip->SetChipEnable(true);
        ProgramPage(*chip, 10, 0, Stamped(10, 0));
        ProgramPage(*chip, 10, 63, Stamped(10, 63));
        ProgramPage(*chip, 11, 2, Stamped(11, 2));
        ProgramPage(*chip, 11, 2, std::vector<uint8_t>(kPageBytes, 0x0F));   // twice, AND
        ProgramPage(*chip, 12, 1, Stamped(12, 1));                            // fails
        ProgramPage(*chip, 13, 0, std::vector<uint8_t>(kPageBytes, 0xFF));    // counted, no bytes
        EraseBlock(*chip, 14);
        EraseBlock(*chip, 14);
        // The flag and count checks below mean something only if the chip accepted the whole
        // command sequence as legal.
        EXPECT_EQ(chip->Counters().violations, 0u) << chip->Summary();
        map = chip->BlockMap();
        store.Save(4, *chip);
    }
    // This setup lists no bad blocks and no faults, so the marks and the failed block found after
    // the load can only come from the file.
    SocketSetup other = PlainSetup();
    other.chip.id.maker = 0x2C;   // the device keeps its own identity
    SocketStore store(dir);
    std::unique_ptr<NandChip> chip = store.Open(4, other);
    EXPECT_FALSE(store.Created(4));
    EXPECT_EQ(chip->Identity().maker, 0xAD);
    ASSERT_EQ(chip->Identity().extra.size(), 2u);
    EXPECT_EQ(chip->Identity().extra[1], 0x55);
    EXPECT_EQ(chip->BlockMap(), map);
    std::vector<uint8_t> page(kPageBytes);
    chip->PeekPage(10, 63, page.data());
    EXPECT_EQ(page, Stamped(10, 63));
    chip->PeekPage(11, 2, page.data());
    // Programming can only clear bits, so the second program with 0x0F leaves the low half of each
    // stamped byte.
    std::vector<uint8_t> anded = Stamped(11, 2);
    for (uint8_t& x : anded)
        x &= 0x0F;
    EXPECT_EQ(page, anded);
    chip->PeekPage(5, 1, page.data());
    // A SpareWord mark clears both bytes of the first spare word; the SpareByte mark of block 6,
    // checked next, clears one and leaves its neighbour at FF.
    EXPECT_EQ(page[2048], 0x00);
    EXPECT_EQ(page[2049], 0x00);
    chip->PeekPage(6, 0, page.data());
    EXPECT_EQ(page[2048], 0x00);
    EXPECT_EQ(page[2049], 0xFF);
    EXPECT_EQ(chip->PageProgramCount(11, 2), 2u);
    // Programming all ones changes no bit, so no page data is kept, yet the count must survive: it
    // is part of the page's state.
    EXPECT_EQ(chip->PageProgramCount(13, 0), 1u);
    EXPECT_EQ(chip->PageData(13, 0), nullptr);
    // A factory mark is stored as page data but does not count as a program.
    EXPECT_EQ(chip->PageProgramCount(5, 0), 0u);
    EXPECT_EQ(chip->BlockEraseCount(14), 2u);
    EXPECT_EQ(chip->BlockFlags(12), NandChip::kBlockFailed);
    // Two marked pages each in blocks 5 and 6, two pages in block 10, one in block 11 and the
    // failed page in block 12. Block 13 adds none.
    EXPECT_EQ(chip->PagesStored(), 2u + 2u + 2u + 1u + 1u);   // blocks 5, 6, 10, 11, 12
    // Saved again unchanged, the file is the same byte for byte.
    std::vector<uint8_t> before = ReadFile(store.PathOf(4));
    store.Save(4, *chip);
    EXPECT_EQ(ReadFile(store.PathOf(4)), before);
}

// A save that dies at any stage leaves the previous file as it was.
TEST_F(StateDir, SaveThatDiesLeavesTheOldState)
{
    for (const char* stage : {"write", "sync", "rename"}) {
        SCOPED_TRACE(stage);
        // Removes the directory itself as well, so every stage starts without a state file and the
        // new store has to create the directory.
        std::filesystem::remove_all(dir);
        // Held by pointer so that the store can be ended in mid-test while the chip lives on and
        // is saved through the next store.
        auto store = std::make_unique<SocketStore>(dir);
        std::unique_ptr<NandChip> chip = store->Open(3, PlainSetup());
        chip->SetPower(true);
        chip->SetChipEnable(true);
        ProgramPage(*chip, 1, 0, Stamped(1, 0));
        store->Save(3, *chip);
        const std::string path = store->PathOf(3);
        const std::vector<uint8_t> old = ReadFile(path);

        ProgramPage(*chip, 2, 0, Stamped(2, 0));
        store->SetSaveHook([stage](const char* s) {
            // Compared as text, since the two pointers need not be the same even for equal stage
            // names.
            if (std::string(s) == stage)
                throw std::runtime_error("job died");
        });
        EXPECT_THROW(store->Save(3, *chip), std::runtime_error);
        EXPECT_EQ(ReadFile(path), old);
        store.reset();   // the job ends, and its lock with it

        // The next job loads the old state, and its own save goes through.
        {
            SocketStore next(dir);
            std::unique_ptr<NandChip> again = next.Open(3, PlainSetup());
            // The map has one character per block. Block 1 is programmed, but block 2, programmed
            // after the good save, must not show.
            EXPECT_EQ(again->BlockMap().substr(0, 3), ".P.");
            // Saves the first job's chip, which has both blocks. The store allows it because it
            // has itself loaded socket 3's file.
            next.Save(3, *chip);
        }
        // The temporary store is gone at the end of this statement, so the loaded chip must be
        // usable without it, and the directory is free for the next stage.
        std::unique_ptr<NandChip> last = SocketStore(dir).Open(3, PlainSetup());
        EXPECT_EQ(last->BlockMap().substr(0, 3), ".PP");
    }
}

// ---------------------------------------------------------------------------
// Damaged and foreign files are refused, named, and never overwritten.

// The base file: block record of block 7 at byte 80; page records of
// block 9 pages 0 and 1 at bytes 92 and 2216; checksum at 4340.
std::vector<uint8_t> BaseFile(const std::string& dir)
{
    // Built through the Restore calls and written without a store, so no directory lock is
    // involved and the contents are fixed to the byte.
    NandChipConfig cfg;
    cfg.socket = 1;
    NandChip chip(cfg);
    chip.RestoreBlock(7, 1, 0);
    chip.RestorePage(9, 0, Stamped(9, 0).data(), 1);
    chip.RestorePage(9, 1, Stamped(9, 1).data(), 1);
    std::string path = dir + "/base";
    sim::WriteSocketState(chip, path);
    return ReadFile(path);
}

struct Corruption {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits and underscores.
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    // True recomputes the checksum after the damage, so the refusal has to come from the checks on
    // the records; false leaves the old checksum in place.
    bool fix_crc;
    // A piece of text that must occur in the reason, so that a refusal on other grounds does not
    // pass.
    const char* says;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes of the struct.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

std::vector<Corruption> Corruptions()
{
    // Header damage with a stale checksum must still be reported as what it is, so those checks
    // come before the checksum. Some values sit just past a limit: 262145 is 4096 * 64 + 1 pages,
    // and 14 extra ID bytes exceed the 13 left in the 16-byte identity after its first three.
    // OversizedBody sets the upper half of the 64-bit body size, and ChecksummedPagesOutOfOrder
    // makes the second record a duplicate of the first, so equal addresses are refused too.
    return {
        {"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, false, "truncated"},
        {"TruncatedInTheHeader", [](std::vector<uint8_t>& b) { b.resize(30); }, false, "truncated"},
        {"TruncatedInTheBody", [](std::vector<uint8_t>& b) { b.resize(3000); }, false, "truncated"},
        {"ChecksumCutShort", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }, false, "truncated"},
        {"BadMagic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, "bad magic"},
        {"BadVersion", [](std::vector<uint8_t>& b) { b[8] = 3; }, false, "format version 3 is not supported"},
        {"BadHeaderSize", [](std::vector<uint8_t>& b) { b[12] = 65; }, false, "header size 65"},
        {"ForeignBlockCount", [](std::vector<uint8_t>& b) { PutLe32(b, 16, 1024); }, false, "foreign geometry"},
        {"ForeignPageSize", [](std::vector<uint8_t>& b) { PutLe32(b, 24, 2048); }, false, "foreign geometry"},
        {"ForeignBusWidth", [](std::vector<uint8_t>& b) { PutLe32(b, 32, 8); }, false, "foreign geometry"},
        {"OtherSocket", [](std::vector<uint8_t>& b) { PutLe32(b, 36, 3); }, false, "holds host socket 3"},
        {"ReservedNotZero", [](std::vector<uint8_t>& b) { b[60] = 1; }, false, "reserved header bytes"},
        {"BadChecksumInAPage", [](std::vector<uint8_t>& b) { b[1000] ^= 0x04; }, false, "bad checksum"},
        {"BadChecksumItself", [](std::vector<uint8_t>& b) { b[b.size() - 1] ^= 0x80; }, false, "bad checksum"},
        {"OversizedBlockCount", [](std::vector<uint8_t>& b) { PutLe32(b, 40, 0xFFFFFFFFu); }, false,
         "oversized count: 4294967295 block records"},
        {"OversizedPageCount", [](std::vector<uint8_t>& b) { PutLe32(b, 44, 262145); }, false,
         "oversized count: 262145 page records"},
        {"OversizedBody", [](std::vector<uint8_t>& b) { PutLe32(b, 52, 1); }, false, "sizes do not fit"},
        {"TrailingBytes", [](std::vector<uint8_t>& b) { b.insert(b.end(), 10, 0); }, false,
         "10 bytes more than the header announces"},
        {"ChecksummedPageOutsideTheBlock", [](std::vector<uint8_t>& b) { b[92 + 4] = 64; }, true,
         "page record 0 (block 9, page 64): outside the device"},
        {"ChecksummedPagesOutOfOrder", [](std::vector<uint8_t>& b) { b[2216 + 4] = 0; }, true,
         "page record 1 (block 9, page 0): not in ascending order"},
        {"ChecksummedBlockPastTheDevice", [](std::vector<uint8_t>& b) { PutLe32(b, 80, 4096); }, true,
         "block record 0: block 4096 is past the device"},
        {"ChecksummedUnknownBlockFlags", [](std::vector<uint8_t>& b) { b[88] = 0x80; }, true, "unknown flags"},
        {"ChecksummedBadRecordFlags", [](std::vector<uint8_t>& b) { b[92 + 6] = 2; }, true, "bad record flags"},
        {"ChecksummedCountPastTheBody", [](std::vector<uint8_t>& b) { PutLe32(b, 44, 3); }, true,
         "page record 2 runs past the body"},
        {"ChecksummedCountShortOfTheBody", [](std::vector<uint8_t>& b) { PutLe32(b, 44, 1); }, true,
         "sizes do not fit"},
        {"ChecksummedTooManyExtraIds", [](std::vector<uint8_t>& b) { b[66] = 14; }, true, "extra ID bytes"},
    };
}

// StateDir is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CorruptFile : public StateDir, public ::testing::WithParamInterface<Corruption> {};

TEST_P(CorruptFile, IsRefusedAndKept)
{
    const Corruption& c = GetParam();
    std::vector<uint8_t> bytes = BaseFile(dir);
    // 64 + 16 + 12 + 2 * (12 + 2112) + 4 = 4344. The corruptions poke fixed offsets, so a change
    // of layout must stop the test here rather than damage some other field.
    ASSERT_EQ(bytes.size(), 4344u);
    c.damage(bytes);
    if (c.fix_crc)
        FixCrc(bytes);
    SocketStore store(dir);
    const std::string path = store.PathOf(1);
    WriteFile(path, bytes);
    try {
        store.Open(1, PlainSetup());
        FAIL() << "the file was accepted";
    } catch (const StateFileError& e) {
        std::string what = e.what();
        EXPECT_EQ(e.path, path);
        // The full message starts with the path, while the reason alone is what the text of the
        // case is looked up in.
        EXPECT_EQ(what.find(path), 0u) << what;
        EXPECT_NE(e.reason.find(c.says), std::string::npos) << what;
    }
    // A refused file is never overwritten, not even by a valid part.
    std::unique_ptr<NandChip> fresh = sim::CreateFreshSocket(1, PlainSetup());
    EXPECT_THROW(store.Save(1, *fresh), StateFileError);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(SocketStore, CorruptFile, ::testing::ValuesIn(Corruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& i) { return std::string(i.param.name); });

// The counterpart to the corruptions: the same base file loads when left alone, so their refusals
// are due to the damage.
TEST_F(StateDir, UndamagedBaseFileLoads)
{
    std::vector<uint8_t> bytes = BaseFile(dir);
    SocketStore store(dir);
    WriteFile(store.PathOf(1), bytes);
    std::unique_ptr<NandChip> chip = store.Open(1, PlainSetup());
    std::vector<uint8_t> page(kPageBytes);
    chip->PeekPage(9, 1, page.data());
    EXPECT_EQ(page, Stamped(9, 1));
    EXPECT_EQ(chip->BlockEraseCount(7), 1u);
}

TEST_F(StateDir, SaveRefusesAFileThisJobDidNotLoad)
{
    std::vector<uint8_t> old;
    std::string path;
    {
        SocketStore first(dir);
        std::unique_ptr<NandChip> chip = first.Open(2, PlainSetup());
        first.Save(2, *chip);
        path = first.PathOf(2);
        old = ReadFile(path);
        // No store saves a part under another socket's name.
        EXPECT_THROW(first.Save(3, *chip), StateFileError);
        EXPECT_THROW(first.PathOf(5), std::invalid_argument);
    }
    SocketStore second(dir);
    std::unique_ptr<NandChip> other = sim::CreateFreshSocket(2, PlainSetup());
    // The mark makes this part differ from the saved one, so an overwrite would show in the
    // comparison of the bytes.
    other->ApplyFactoryMark(BadBlockMark::SpareWord(1));
    EXPECT_THROW(second.Save(2, *other), StateFileError);
    EXPECT_EQ(ReadFile(path), old);
}

// One job at a time: a second store on the directory is refused while the
// first holds it, naming the holder; temporary files of a save that never
// finished are removed by the next job.
TEST_F(StateDir, TheDirectoryTakesOneJobAtATime)
{
    {
        SocketStore first(dir);
        try {
            // Both stores live in one process, so the lock must also hold between two stores of
            // the same process, and the holder named is this process itself.
            SocketStore second(dir);
            ADD_FAILURE() << "a second store took the directory";
        } catch (const StateFileError& e) {
            EXPECT_NE(std::string(e.what()).find("in use by another job (process " + std::to_string(::getpid()) + ")"),
                      std::string::npos)
                << e.what();
        }
        // Written after the first store was constructed, so its own start cannot have cleared it.
        // The unnamed stream closes the file at the end of the statement.
        std::ofstream(dir + "/socket1.nandstate.999.1.tmp") << "half a save";
    }
    // Constructing the store is enough to clear the leftovers; no socket is opened.
    SocketStore next(dir);
    EXPECT_FALSE(std::filesystem::exists(dir + "/socket1.nandstate.999.1.tmp"));
}

// ---------------------------------------------------------------------------
// Dump

TEST(DumpSocket, ImageProgrammedWithoutBadBlockHandlingDumpsBackIdentical)
{
    NandChipConfig cfg;
    cfg.socket = 1;
    NandChip chip(cfg);
    chip.SetPower(true);
    chip.SetChipEnable(true);
    std::string image;
    for (uint32_t b = 2; b <= 4; b++) {
        for (uint32_t p = 0; p < 64; p++) {
            std::vector<uint8_t> page = Stamped(b, p);
            // These four pages exist in the expected image but are never sent to the chip. The
            // dump must write them as FF, or all of block 4 would move forward by 4 * 2112 bytes.
            if (b == 3 && p >= 60)
                page.assign(kPageBytes, 0xFF);   // the image's free tail, left unprogrammed
            else
                ProgramPage(chip, b, p, page);
            image.append(page.begin(), page.end());
        }
    }
    std::ostringstream out;
    // Both block numbers are inclusive: 2 to 4 gives 3 * 64 * 2112 = 405504 bytes.
    sim::DumpSocket(chip, 2, 4, out);
    EXPECT_EQ(out.str().size(), image.size());
    // A plain comparison inside EXPECT_TRUE, so a mismatch does not print two binary strings of
    // 400 KB.
    EXPECT_TRUE(out.str() == image);

    std::ostringstream one;
    // First and last may be the same block, here the last one of the device; it was never
    // programmed and dumps as FF throughout.
    sim::DumpSocket(chip, 4095, 4095, one);
    EXPECT_EQ(one.str(), std::string(64 * kPageBytes, static_cast<char>(0xFF)));
    std::ostringstream none;
    // A range that runs backwards is an error, not an empty dump; so is a last block of 4096, one
    // past the end.
    EXPECT_THROW(sim::DumpSocket(chip, 5, 4, none), std::invalid_argument);
    EXPECT_THROW(sim::DumpSocket(chip, 0, 4096, none), std::invalid_argument);
}

}  // namespace
