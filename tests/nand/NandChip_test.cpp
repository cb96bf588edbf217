// The simulated NAND part alone, driven cycle by cycle as the FPGA would.
#include "NandChip.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using sim::BadBlockMark;
using sim::NandChip;
using sim::NandChipConfig;
using sim::NandFaults;
using sim::NandProtocolError;

const uint32_t kPageWords = 1056;
const uint32_t kPageBytes = 2112;
const uint32_t kSpareWord0 = 1024;   // column of spare word 0

// 64 pages to a block, so the page is the low six bits of the row. Row(5, 3) is 323, and Row(4096,
// 0) is 0x40000, the first row past a part of 4096 blocks.
uint32_t Row(uint32_t block, uint32_t page) { return block * 64 + page; }

// The two extra bytes are what an ID read returns behind maker and device. Faults, busy polls and
// geometry stay at their defaults unless a test changes them, and the poll counts written into the
// sequences below depend on that.
NandChipConfig Config(unsigned socket = 3)
{
    NandChipConfig c;
    c.socket = socket;
    c.id.extra = {0x90, 0x55};
    return c;
}

// One step of a command sequence.
enum Op {
    // What v means depends on the step: a value to send, a value to expect, or an on/off state for
    // the three control lines.
    kCmd,      // command cycle v
    kAddr,     // address cycle v
    kIn,       // data input v
    kOut,      // data output, expect v
    kReady,    // Ready(), expect v
    kCE,       // chip enable asserted = v
    kPower,    // power on = v
    kWP,       // write protect asserted = v
};

struct Step {
    Op op;
    uint32_t v;
};

// Appends the five address cycles of a page address (column in words).
void Addr5(std::vector<Step>& s, uint32_t col, uint32_t row)
{
    // Two column cycles, then three row cycles, low byte first in both. Column 1024 goes out as 00
    // 04, and Row(5, 3) = 0x143 as 43 01 00.
    s.push_back({kAddr, col & 0xFF});
    s.push_back({kAddr, (col >> 8) & 0xFF});
    s.push_back({kAddr, row & 0xFF});
    s.push_back({kAddr, (row >> 8) & 0xFF});
    s.push_back({kAddr, (row >> 16) & 0xFF});
}

void Addr3(std::vector<Step>& s, uint32_t row)
{
    // Row cycles alone, as an erase takes no column.
    s.push_back({kAddr, row & 0xFF});
    s.push_back({kAddr, (row >> 8) & 0xFF});
    s.push_back({kAddr, (row >> 16) & 0xFF});
}

// Builds sequences the way the engine sends them.
struct Seq {
    // Each call appends steps and returns the same object, so sequences can be chained. Nothing
    // reaches a chip until Drive runs the list. A chip keeps its state between two Drive calls,
    // and that is why later sequences start with a plain Seq() and not with On().
    std::vector<Step> s;
    Seq& Cmd(uint32_t c) { s.push_back({kCmd, c}); return *this; }
    Seq& Addr(uint32_t a) { s.push_back({kAddr, a}); return *this; }
    Seq& Page(uint32_t col, uint32_t row) { Addr5(s, col, row); return *this; }
    Seq& Rows(uint32_t row) { Addr3(s, row); return *this; }
    Seq& In(uint32_t w) { s.push_back({kIn, w}); return *this; }
    Seq& Out(uint32_t w) { s.push_back({kOut, w}); return *this; }
    Seq& Ready(bool r) { s.push_back({kReady, r ? 1u : 0u}); return *this; }
    Seq& CE(bool on) { s.push_back({kCE, on ? 1u : 0u}); return *this; }
    Seq& Power(bool on) { s.push_back({kPower, on ? 1u : 0u}); return *this; }
    Seq& WP(bool on) { s.push_back({kWP, on ? 1u : 0u}); return *this; }
    // 0x70 and status reads: `busy` busy answers, then ready with `status`.
    Seq& Status(uint32_t busy, uint32_t status)
    {
        // In the status byte, 0x80 is busy, 0xE0 ready and passed, 0xE1 ready with FAIL, and bit 7
        // drops under write protect. The simulated part stays busy for a number of polls, not for
        // a time, so `busy` has to match the polls the operation still has left; one too many or
        // too few fails a step.
        Cmd(0x70);
        for (uint32_t i = 0; i < busy; i++)
            Out(0x80);
        return Out(status);
    }
    // A page read as a two-step part takes it, then back to data output.
    Seq& Read(uint32_t col, uint32_t row, uint32_t busy = 1)
    {
        // The last 0x00 matters: after 0x70 the part answers each output cycle with its status,
        // and only this command turns the outputs back to page data. No address follows it, so the
        // column stays as loaded.
        Cmd(0x00).Page(col, row).Cmd(0x30);
        Status(busy, 0xE0);
        return Cmd(0x00);
    }
    Seq& Program(uint32_t col, uint32_t row, std::vector<uint32_t> words, uint32_t status = 0xE0)
    {
        // Words go in from `col` onwards; columns not sent stay 0xFFFF in the register and leave
        // the array as it is. The two busy polls are the default for a program, and the part is
        // left in status mode.
        Cmd(0x80).Page(col, row);
        for (uint32_t w : words)
            In(w);
        Cmd(0x10);
        return Status(2, status);
    }
    Seq& Erase(uint32_t block, uint32_t status = 0xE0)
    {
        // The page part of the row is zero; the whole block is erased. Three busy polls are the
        // default here, against two for a program and one for a read.
        Cmd(0x60).Rows(Row(block, 0)).Cmd(0xD0);
        return Status(3, status);
    }
};

// Power comes first, then chip enable. A cycle sent without either of them is a violation.
Seq On() { return Seq().Power(true).CE(true); }

// Runs the steps; an output that differs is reported with the step index.
void Drive(NandChip& chip, const std::vector<Step>& steps)
{
    // Outputs are compared with EXPECT, so the run goes on after a difference and the state of the
    // chip stays as the sequence meant it. The index in the message counts single cycles from 0: a
    // Page() call alone makes five steps.
    for (size_t i = 0; i < steps.size(); i++) {
        const Step& st = steps[i];
        switch (st.op) {
        case kCmd:
            chip.CommandCycle(static_cast<uint16_t>(st.v));
            break;
        case kAddr:
            chip.AddressCycle(static_cast<uint16_t>(st.v));
            break;
        case kIn:
            chip.DataInCycle(static_cast<uint16_t>(st.v));
            break;
        case kOut: {
            uint16_t got = chip.DataOutCycle();
            EXPECT_EQ(got, st.v) << "data output at step " << i;
            break;
        }
        case kReady:
            EXPECT_EQ(chip.Ready(), st.v != 0) << "Ready() at step " << i;
            break;
        case kCE:
            chip.SetChipEnable(st.v != 0);
            break;
        case kPower:
            chip.SetPower(st.v != 0);
            break;
        case kWP:
            chip.SetWriteProtect(st.v != 0);
            break;
        }
    }
}

// Word k of a page as the array holds it (bus order: high byte first).
uint16_t ArrayWord(const NandChip& chip, uint32_t block, uint32_t page, uint32_t k)
{
    // Looks at the array directly instead of through a bus read, so it costs no busy polls and
    // sees no injected read flips.
    std::vector<uint8_t> buf(kPageBytes);
    chip.PeekPage(block, page, buf.data());
    return static_cast<uint16_t>(buf[2 * k] << 8 | buf[2 * k + 1]);
}

// ---------------------------------------------------------------------------
// The protocol as a table: sequence, then what the array and counters show.

struct WordAt {
    uint32_t block, page, word;
    uint16_t value;
};

// `violations` is the exact number expected, so a case also fails if the chip objects to a cycle
// that is allowed. Outputs are checked while the sequence runs, `array` only after its end.
struct ProtocolCase {
    const char* name;
    Seq seq;
    std::vector<WordAt> array;
    uint32_t violations;
};

// Found by the test library through the namespace of the type; a failing case is then shown by
// name and not as a dump of its bytes.
void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProtocolCase> ProtocolCases()
{
    std::vector<ProtocolCase> v;
    v.push_back({"StatusAfterPowerOnIsReadyPassUnprotected", On().Status(0, 0xE0), {}, 0});
    // Four ID words are there: maker, device and the two extras from Config. The fifth output
    // starts again at the maker.
    v.push_back({"ReadIdGivesMakerDeviceExtrasThenRepeats",
                 On().Cmd(0x90).Addr(0x00).Out(0x00AD).Out(0x00BC).Out(0x0090).Out(0x0055).Out(0x00AD),
                 {},
                 0});
    v.push_back({"UnwrittenPageReadsErased", On().Read(0, Row(7, 5)).Out(0xFFFF).Out(0xFFFF), {}, 0});
    v.push_back({"ProgramThenReadBack",
                 On().Program(0, Row(5, 3), {0x1234, 0xABCD}).Read(0, Row(5, 3)).Out(0x1234).Out(0xABCD).Out(0xFFFF),
                 {{5, 3, 0, 0x1234}, {5, 3, 1, 0xABCD}, {5, 3, 2, 0xFFFF}},
                 0});
    // Word 2 is programmed and the read starts one column earlier, so 0xFFFF comes before 0x1111.
    // If columns counted bytes, the data would turn up elsewhere.
    v.push_back({"ColumnCountsWords",
                 On().Program(2, Row(1, 0), {0x1111}).Read(1, Row(1, 0)).Out(0xFFFF).Out(0x1111),
                 {{1, 0, 2, 0x1111}, {1, 0, 1, 0xFFFF}},
                 0});
    // Column 1023 is the last main word. The second word of both the program and the read runs on
    // into spare word 0 without a new address.
    v.push_back({"ReadAutoIncrementsIntoTheSpareArea",
                 On().Program(1023, Row(2, 1), {0x0102, 0x0304}).Read(1023, Row(2, 1)).Out(0x0102).Out(0x0304),
                 {{2, 1, kSpareWord0, 0x0304}},
                 0});
    // Programming can turn ones into zeros but not back: 0xFF0F and then 0x0FFF leave 0x0F0F, the
    // AND of both.
    v.push_back({"ProgrammingOnlyClearsBits",
                 On().Program(0, Row(3, 0), {0xFF0F}).Program(0, Row(3, 0), {0x0FFF}).Read(0, Row(3, 0)).Out(0x0F0F),
                 {{3, 0, 0, 0x0F0F}},
                 0});
    // Pages 0 and 63 are both written first, so an erase that reached only the addressed page
    // would be noticed.
    v.push_back({"EraseSetsTheBlockToOnes",
                 On().Program(0, Row(4, 0), {0x0000}).Program(0, Row(4, 63), {0x1234}).Erase(4).Read(0, Row(4, 63)).Out(0xFFFF),
                 {{4, 0, 0, 0xFFFF}, {4, 63, 0, 0xFFFF}},
                 0});
    v.push_back({"EraseLeavesOtherBlocks",
                 On().Program(0, Row(6, 0), {0x0000}).Erase(5),
                 {{6, 0, 0, 0x0000}},
                 0});
    // 0x05, two column cycles and 0xE0 move within the page already loaded. No row is sent and no
    // busy poll is due, and the column may go backwards as well, from word 2 to word 1.
    v.push_back({"RandomDataOutputMovesTheColumn",
                 On().Program(0, Row(8, 2), {0x1111, 0x2222, 0x3333})
                     .Read(0, Row(8, 2))
                     .Out(0x1111)
                     .Cmd(0x05).Addr(0x02).Addr(0x00).Cmd(0xE0)
                     .Out(0x3333)
                     .Cmd(0x05).Addr(0x01).Addr(0x00).Cmd(0xE0)
                     .Out(0x2222),
                 {},
                 0});
    // 0x85 moves the column while the program is still open, so main and spare words are written
    // by one 0x10. Word 1 lies in the gap and keeps 0xFFFF.
    v.push_back({"RandomDataInputWithinOneProgram",
                 On().Cmd(0x80).Page(0, Row(9, 0)).In(0xAAAA)
                     .Cmd(0x85).Addr(kSpareWord0 & 0xFF).Addr(kSpareWord0 >> 8).In(0x5555)
                     .Cmd(0x10).Status(2, 0xE0),
                 {{9, 0, 0, 0xAAAA}, {9, 0, 1, 0xFFFF}, {9, 0, kSpareWord0, 0x5555}},
                 0});
    // The engine's mark read: column behind the main words, 0x30, status
    // polls, 0x00, one word.
    v.push_back({"MarkReadOfSpareWord0",
                 On().Program(kSpareWord0, Row(10, 1), {0x0000}).Read(kSpareWord0, Row(10, 1), 1).Out(0x0000),
                 {},
                 0});
    // 0x30 without a new address is no second read here: the page is output at once, with no busy
    // polls in between.
    v.push_back({"ZeroZeroThirtyAfterStatusAlsoResumesOutput",
                 On().Program(0, Row(11, 0), {0x4321})
                     .Cmd(0x00).Page(0, Row(11, 0)).Cmd(0x30).Status(1, 0xE0).Cmd(0x00).Cmd(0x30)
                     .Out(0x4321),
                 {},
                 0});
    // The reset of a die: reset, polls, a read set-up left unconfirmed, polls,
    // 0x00 again, chip enable high. Nothing of it is a violation.
    v.push_back({"ResetDieSequence",
                 On().Cmd(0xFF).Status(1, 0xE0).Cmd(0x00).Page(0, 0).Status(0, 0xE0).Cmd(0x00).CE(false),
                 {},
                 0});
    // Chip enable pulsed between command and address does not end the sequence.
    v.push_back({"ChipEnablePulseInsideASequence",
                 On().Cmd(0x80).CE(false).CE(true).Page(0, Row(12, 0)).In(0x00FF).Cmd(0x10).Status(2, 0xE0),
                 {{12, 0, 0, 0x00FF}},
                 0});
    // Ready() uses up polls just as a status read does. Two answers of not ready take the
    // program's two polls, so Status(0, ...) finds the part ready.
    v.push_back({"ReadyLineCountsPollsToo",
                 On().Cmd(0x80).Page(0, Row(13, 0)).In(0x0001).Cmd(0x10).Ready(false).Ready(false).Ready(true).Status(0, 0xE0),
                 {{13, 0, 0, 0x0001}},
                 0});
    // The data sits in the register until 0x10. The reset drops it before that, so the array stays
    // erased and the page is not programmed.
    v.push_back({"ResetEndsAnOpenProgram",
                 On().Cmd(0x80).Page(0, Row(14, 0)).In(0x0000).Cmd(0xFF).Status(1, 0xE0),
                 {{14, 0, 0, 0xFFFF}},
                 0});
    // A refused operation is never busy, so 0x61 comes with the first poll. When protection ends,
    // bit 7 comes back but FAIL stays: the status is 0xE1 and not 0xE0. The refusal is no
    // violation.
    v.push_back({"WriteProtectRefusesProgramAndErase",
                 On().Program(0, Row(15, 0), {0x1234})
                     .WP(true)
                     .Cmd(0x80).Page(0, Row(15, 0)).In(0x0000).Cmd(0x10).Status(0, 0x61)
                     .Cmd(0x60).Rows(Row(15, 0)).Cmd(0xD0).Status(0, 0x61)
                     .WP(false).Status(0, 0xE1),
                 {{15, 0, 0, 0x1234}},
                 0});
    // Violations: recorded, FAIL set, the cycle otherwise ignored.
    v.push_back({"CommandWhileChipEnableHigh",
                 On().CE(false).Cmd(0x80).CE(true).Page(0, Row(16, 0)).Status(0, 0xE1),
                 {},
                 2});
    // The four cycles count one by one here, and outputs read 0xFFFF. None of them leaves FAIL
    // set: after power on the status is 0xE0.
    v.push_back({"CyclesWhileSwitchedOff",
                 Seq().CE(true).Cmd(0x70).Addr(0x00).In(0x1234).Out(0xFFFF).Power(true).Status(0, 0xE0),
                 {},
                 4});
    // Two outputs but one violation: a cycle of a sequence already refused is ignored without
    // being counted again. The same holds for the 0x10 in the cases that follow, so one mistake
    // gives one entry.
    v.push_back({"DataOutputWithoutACommand", On().Out(0xFFFF).Out(0xFFFF).Status(0, 0xE1), {}, 1});
    v.push_back({"DataInputWithoutACommand",
                 On().In(0x0000).Cmd(0x10).Status(0, 0xE1),
                 {},
                 1});
    // Block 4096 is the first one past the device. Block 0 is looked at to show that the row does
    // not wrap around to the start of the array.
    v.push_back({"ProgramPastTheDeviceIsRefused",
                 On().Cmd(0x80).Page(0, Row(4096, 0)).In(0x0000).Cmd(0x10).Status(0, 0xE1),
                 {{0, 0, 0, 0xFFFF}},
                 1});
    v.push_back({"ReadPastTheDeviceIsRefused",
                 On().Cmd(0x00).Page(0, Row(5000, 0)).Cmd(0x30).Out(0xFFFF).Status(0, 0xE1),
                 {},
                 1});
    // Block 0 is filled with zeros beforehand, so an erase that wrapped from 4096 to 0 would turn
    // them into 0xFFFF.
    v.push_back({"ErasePastTheDeviceIsRefused",
                 On().Program(0, Row(0, 0), {0x0000}).Cmd(0x60).Rows(Row(4096, 0)).Cmd(0xD0).Status(0, 0xE1),
                 {{0, 0, 0, 0x0000}},
                 1});
    // Columns run from 0 to 1055, so 1056 is the lowest one that has to be refused.
    v.push_back({"ColumnPastThePageIsRefused",
                 On().Cmd(0x80).Page(kPageWords, Row(17, 0)).In(0x0000).Cmd(0x10).Status(0, 0xE1),
                 {},
                 1});
    v.push_back({"ConfirmWithoutItsCommand", On().Cmd(0x30).Status(0, 0xE1), {}, 1});
    v.push_back({"OtpEntryIsNotACommandOfThisPart", On().Cmd(0x29).Status(0, 0xE1), {}, 1});
    v.push_back({"ConfirmBeforeTheLastAddressCycle",
                 On().Cmd(0x80).Addr(0).Addr(0).Addr(0).Cmd(0x10).Status(0, 0xE1),
                 {},
                 1});
    v.push_back({"AddressCycleNotExpected", On().Cmd(0x70).Addr(0x00).Status(0, 0xE1), {}, 1});
    // The refused 0x80 neither ends the read in progress nor uses up its poll, so one busy answer
    // is still due before 0xE1.
    v.push_back({"ProgramWhileBusy",
                 On().Cmd(0x00).Page(0, Row(18, 0)).Cmd(0x30).Cmd(0x80).Status(1, 0xE1),
                 {},
                 1});
    // The early output gives 0xFFFF and is counted, and the read carries on. Once it is ready, the
    // second 0xFFFF is genuine data of an erased page; only the count tells the two apart.
    v.push_back({"PageOutputWhileBusy",
                 On().Cmd(0x00).Page(0, Row(18, 0)).Cmd(0x30).Out(0xFFFF).Ready(false).Ready(true).Out(0xFFFF),
                 {},
                 1});
    v.push_back({"RandomInputWithoutAProgram", On().Cmd(0x85).Status(0, 0xE1), {}, 1});
    v.push_back({"RandomOutputWithoutAPageRead", On().Cmd(0x05).Status(0, 0xE1), {}, 1});
    v.push_back({"IdAddressOtherThanZero", On().Cmd(0x90).Addr(0x20).Out(0xFFFF), {}, 1});
    // Column 1055 is the last word of the page. The next output has nothing left to give: it
    // returns 0xFFFF, does not wrap to column 0 and counts once.
    v.push_back({"OutputPastThePageEnd",
                 On().Read(kPageWords - 1, Row(19, 0)).Out(0xFFFF).Out(0xFFFF),
                 {},
                 1});
    return v;
}

class ProtocolTest : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolTest, Sequence)
{
    // Each case gets a new chip in the counting mode, so a violation neither stops the sequence
    // nor spills over into the next case.
    const ProtocolCase& c = GetParam();
    NandChip chip(Config());
    Drive(chip, c.seq.s);
    for (const WordAt& w : c.array)
        EXPECT_EQ(ArrayWord(chip, w.block, w.page, w.word), w.value)
            << "block " << w.block << " page " << w.page << " word " << w.word;
    EXPECT_EQ(chip.Counters().violations, c.violations) << chip.Summary();
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(NandChip, ProtocolTest, ::testing::ValuesIn(ProtocolCases()),
                         [](const ::testing::TestParamInfo<ProtocolCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Strict mode names the socket, the state expected and the cycle received.

struct StrictCase {
    // `expected` and `received` are pieces of text to be found in the exception, not the whole
    // wording.
    const char* name;
    Seq seq;
    const char* expected;
    const char* received;
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

std::vector<StrictCase> StrictCases()
{
    // The early confirm comes after three of five address cycles, so the message has to name cycle
    // 4 of 5. The block past the device is reported at its last row cycle already, without a
    // confirm command.
    return {
        {"ChipEnableHigh", On().CE(false).Cmd(0x70), "chip enable asserted", "command 0x70"},
        {"Off", Seq().CE(true).Addr(0x12), "power on", "address cycle 0x12"},
        {"ConfirmTooEarly", On().Cmd(0x80).Addr(0).Addr(0).Addr(0).Cmd(0x10),
         "address cycle 4 of 5 of page program (0x80)", "command 0x10"},
        {"DataWithoutCommand", On().In(0xBEEF), "a command", "data input 0xBEEF"},
        {"BlockPastTheDevice", On().Cmd(0x60).Rows(Row(4096, 0)), "block erase row inside the device",
         "block 4096 page 0, past the device"},
        {"WhileBusy", On().Cmd(0x60).Rows(Row(1, 0)).Cmd(0xD0).Cmd(0x00), "while busy", "command 0x00"},
        {"Unknown", On().Cmd(0x29), "a command", "command 0x29 (not a command of this part)"},
    };
}

class StrictTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictTest, ThrowsWithTheState)
{
    const StrictCase& c = GetParam();
    NandChipConfig cfg = Config(2);
    cfg.strict = true;
    NandChip chip(cfg);
    // FAIL() returns from the test body and throws nothing, so a sequence that raises no violation
    // ends right there. The handler takes NandProtocolError only; another exception fails the test
    // by itself.
    try {
        Drive(chip, c.seq.s);
        FAIL() << "no violation raised";
    } catch (const NandProtocolError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("socket 2"), std::string::npos) << what;
        EXPECT_NE(e.expected.find(c.expected), std::string::npos) << what;
        EXPECT_NE(e.received.find(c.received), std::string::npos) << what;
        EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
    // The violation is counted before the exception leaves the chip, so the counter agrees with
    // the counting mode.
    EXPECT_EQ(chip.Counters().violations, 1u);
}

INSTANTIATE_TEST_SUITE_P(NandChip, StrictTest, ::testing::ValuesIn(StrictCases()),
                         [](const ::testing::TestParamInfo<StrictCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Array, busy and transfer behaviour

TEST(NandChip, DoubleProgramIsCountedAndRecorded)
{
    NandChip chip(Config());
    // Three programs, but only page 7 gets a second one without an erase in between. Neighbouring
    // page 8 shows that the count is kept per page and not per block.
    Drive(chip, On().Program(0, Row(20, 7), {0xFFFE}).Program(0, Row(20, 7), {0xFFFD}).Program(0, Row(20, 8), {0}).s);
    EXPECT_EQ(chip.PageProgramCount(20, 7), 2u);
    EXPECT_EQ(chip.PageProgramCount(20, 8), 1u);
    EXPECT_EQ(chip.Counters().double_programs, 1u);
    ASSERT_EQ(chip.DoublePrograms().size(), 1u);
    EXPECT_EQ(chip.DoublePrograms()[0].block, 20u);
    EXPECT_EQ(chip.DoublePrograms()[0].page, 7u);
    EXPECT_EQ(chip.DoublePrograms()[0].programs, 2u);
    EXPECT_EQ(chip.BlockChar(20), 'D');
    // An erase restarts the page's count.
    Drive(chip, Seq().Erase(20).Program(0, Row(20, 7), {0}).s);
    // 1 and not 3: the erase set the count back before the new program. The erase count of the
    // block is kept apart and goes up.
    EXPECT_EQ(chip.PageProgramCount(20, 7), 1u);
    EXPECT_EQ(chip.BlockEraseCount(20), 1u);
}

TEST(NandChip, BusyPollsAreConfigurable)
{
    // A read set to four polls gives four busy answers; an erase set to zero is ready on the first
    // poll.
    NandChipConfig cfg = Config();
    cfg.read_busy_polls = 4;
    cfg.erase_busy_polls = 0;
    NandChip chip(cfg);
    Drive(chip, On().Cmd(0x00).Page(0, 0).Cmd(0x30).Status(4, 0xE0).s);
    Drive(chip, Seq().Cmd(0x60).Rows(0).Cmd(0xD0).Status(0, 0xE0).s);
    chip.SetBusyPolls(1, 1, 1, 5);
    // Five polls for the reset, taken by two Ready() calls and three busy status answers together.
    // This also shows that the counts can be changed on a chip already in use.
    Drive(chip, Seq().Cmd(0xFF).Ready(false).Ready(false).Status(3, 0xE0).s);
    EXPECT_EQ(chip.Counters().violations, 0u);
}

TEST(NandChip, PowerOffLosesTheRegisterNotTheArray)
{
    NandChip chip(Config());
    // The read is confirmed but never polled, so power goes off with a busy poll still open.
    Drive(chip, On().Program(0, Row(21, 0), {0x5A5A}).Cmd(0x00).Page(0, Row(21, 0)).Cmd(0x30).s);
    chip.SetPower(false);
    EXPECT_FALSE(chip.Ready());
    // Back on: ready at once, nothing to output until a new read.
    Drive(chip, Seq().Power(true).Ready(true).Out(0xFFFF).s);
    EXPECT_EQ(chip.Counters().violations, 1u);
    // The violation left FAIL set; a reset clears it before the read.
    Drive(chip, Seq().Cmd(0xFF).Status(1, 0xE0).Read(0, Row(21, 0)).Out(0x5A5A).s);
    EXPECT_EQ(ArrayWord(chip, 21, 0, 0), 0x5A5A);
}

TEST(NandChip, BlockTransfersEqualSingleCycles)
{
    std::vector<uint8_t> page(kPageBytes);
    // Seven is odd, so 256 bytes in a row are all different and a shift by a byte or a swapped
    // pair would be seen.
    for (uint32_t i = 0; i < kPageBytes; i++)
        page[i] = static_cast<uint8_t>(i * 7 + 3);
    NandChip a(Config(1));
    NandChip b(Config(2));
    Drive(a, On().Cmd(0x80).Page(0, Row(22, 1)).s);
    // The length counts words and the pointer counts bytes: 500 words are 1000 bytes. Splitting
    // the page in two shows that the second block goes on at the column where the first one ended.
    a.DataInBlock(page.data(), 500);
    a.DataInBlock(page.data() + 1000, kPageWords - 500);
    Drive(a, Seq().Cmd(0x10).Status(2, 0xE0).s);
    Seq sb = On().Cmd(0x80).Page(0, Row(22, 1));
    // The same page for the second chip, one cycle per word, with the byte of the lower address in
    // the high half of the word.
    for (uint32_t k = 0; k < kPageWords; k++)
        sb.In(static_cast<uint32_t>(page[2 * k] << 8 | page[2 * k + 1]));
    Drive(b, sb.Cmd(0x10).Status(2, 0xE0).s);
    std::vector<uint8_t> pa(kPageBytes), pbuf(kPageBytes);
    a.PeekPage(22, 1, pa.data());
    b.PeekPage(22, 1, pbuf.data());
    EXPECT_EQ(pa, page);
    EXPECT_EQ(pbuf, page);

    // Out: a block read from column 3 gives the same words as single cycles.
    Drive(a, Seq().Read(3, Row(22, 1)).s);
    std::vector<uint8_t> out(2 * 10);
    a.DataOutBlock(out.data(), 10);
    for (uint32_t k = 0; k < 10; k++) {
        EXPECT_EQ(out[2 * k], page[2 * (3 + k)]);
        EXPECT_EQ(out[2 * k + 1], page[2 * (3 + k) + 1]);
    }
    // Ten words from column 3 leave the column at 13, so a single cycle after the block returns
    // bytes 26 and 27. Both ways of reading share one column.
    EXPECT_EQ(a.DataOutCycle(), page[26] << 8 | page[27]);
    // A block in status mode answers the status in every word.
    Drive(a, Seq().Cmd(0x70).s);
    // The status fills the low half of each word, which is the second byte in the buffer; the high
    // half is zero.
    a.DataOutBlock(out.data(), 2);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xE0);
    EXPECT_EQ(out[3], 0xE0);
    EXPECT_EQ(a.Counters().violations, 0u);
}

TEST(NandChip, BlockPastThePageEndKeepsWhatFits)
{
    NandChip chip(Config());
    std::vector<uint8_t> zeros(2 * 20, 0x00);
    // The column starts at 1052, so of the 20 words the first four fit, up to 1055, and 16 do not.
    // The block counts as one violation, not 16, and word 1051 just before it stays 0xFFFF.
    Drive(chip, On().Cmd(0x80).Page(kPageWords - 4, Row(23, 0)).s);
    chip.DataInBlock(zeros.data(), 20);
    // The words that fit are programmed; the program itself passes.
    Drive(chip, Seq().Cmd(0x10).Status(2, 0xE0).s);
    EXPECT_EQ(chip.Counters().violations, 1u);
    EXPECT_EQ(ArrayWord(chip, 23, 0, kPageWords - 1), 0x0000);
    EXPECT_EQ(ArrayWord(chip, 23, 0, kPageWords - 5), 0xFFFF);
}

TEST(NandChip, StorageGrowsWithThePagesWritten)
{
    NandChip chip(Config());
    // Pages take memory only once they hold something other than ones. An unused chip therefore
    // stays under 1 KB, although the part it stands for has 4096 blocks.
    EXPECT_EQ(chip.PagesStored(), 0u);
    EXPECT_LT(chip.BytesStored(), 1u << 10);
    Drive(chip, On().Program(0, Row(100, 0), {0x0000}).Program(0, Row(4095, 63), {0x0000}).s);
    EXPECT_EQ(chip.PagesStored(), 2u);
    // A page programmed all ones counts its program and keeps no bytes.
    Drive(chip, Seq().Program(0, Row(200, 5), {0xFFFF}).s);
    // Still two pages: the program is counted, but there are no bytes to keep, so PageData returns
    // null. Callers have to take null as an erased page.
    EXPECT_EQ(chip.PagesStored(), 2u);
    EXPECT_EQ(chip.PageProgramCount(200, 5), 1u);
    EXPECT_EQ(chip.PageData(200, 5), nullptr);
    // Erasing block 100 gives its page back, while the one in block 4095 stays.
    Drive(chip, Seq().Erase(100).s);
    EXPECT_EQ(chip.PagesStored(), 1u);
}

TEST(NandChip, FactoryMarksArePageContents)
{
    NandChip chip(Config());
    // Unless told otherwise, a mark goes into pages 0 and 1 of its block, with the value 0x0000
    // for a spare word. Setting `pages` replaces that choice, so block 33 has its mark in page 63
    // and nothing in page 0.
    chip.ApplyFactoryMark(BadBlockMark::SpareWord(30));
    chip.ApplyFactoryMark(BadBlockMark::SpareByte(31, false, 0x00));
    chip.ApplyFactoryMark(BadBlockMark::MainByte(32, 5, 0x7F));
    BadBlockMark last_page = BadBlockMark::SpareWord(33, 0x1234);
    last_page.pages = {63};
    chip.ApplyFactoryMark(last_page);
    EXPECT_EQ(ArrayWord(chip, 30, 0, kSpareWord0), 0x0000);
    EXPECT_EQ(ArrayWord(chip, 30, 1, kSpareWord0), 0x0000);
    EXPECT_EQ(ArrayWord(chip, 30, 2, kSpareWord0), 0xFFFF);
    // The byte mark clears only the low half of spare word 0. In block 32, byte 5 is the low half
    // of main word 2, hence 0xFF7F.
    EXPECT_EQ(ArrayWord(chip, 31, 0, kSpareWord0), 0xFF00);
    EXPECT_EQ(ArrayWord(chip, 32, 1, 2), 0xFF7F);
    EXPECT_EQ(ArrayWord(chip, 33, 63, kSpareWord0), 0x1234);
    EXPECT_EQ(ArrayWord(chip, 33, 0, kSpareWord0), 0xFFFF);
    // Read through the bus the way the scan does.
    Drive(chip, On().Read(kSpareWord0, Row(30, 1)).Out(0x0000).Read(kSpareWord0, Row(34, 0)).Out(0xFFFF).s);
    // Factory content is no program: the engine's own zero fill is the first.
    EXPECT_EQ(chip.PageProgramCount(30, 0), 0u);
    EXPECT_EQ(chip.BlockMap().substr(29, 6), ".BBBB.");
    // An erase removes a factory mark like any other content. The map still tells such a block
    // from an ordinary one: 'B' becomes 'b'.
    Drive(chip, Seq().Erase(30).s);
    EXPECT_EQ(chip.BlockChar(30), 'b');
    // Block and byte offset are both checked. 4096 and 2112 are the first values out of range, and
    // each is refused with an exception, not cut to fit.
    EXPECT_THROW(chip.ApplyFactoryMark(BadBlockMark::SpareWord(4096)), std::out_of_range);
    EXPECT_THROW(chip.ApplyFactoryMark(BadBlockMark::MainByte(1, kPageBytes)), std::out_of_range);
}

TEST(NandChip, BlockMapShowsEachBlockAtAGlance)
{
    // One state for each of the blocks 1 to 5: factory mark, programmed, failed program, gone bad
    // after its erase, and programmed twice. Blocks 0, 6 and 7 are never used and stay '.'.
    NandFaults f;
    f.program_fail.push_back({3, NandFaults::kAnyPage, 0});
    f.goes_bad.push_back({4, 1, 0});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    cfg.geometry.blocks = 8;
    NandChip chip(cfg);
    chip.ApplyFactoryMark(BadBlockMark::SpareWord(1));
    Drive(chip, On().Program(0, Row(2, 0), {0})
                  .Program(0, Row(3, 0), {0}, 0xE1)
                  .Erase(4)
                  .Program(0, Row(5, 0), {0})
                  .Program(0, Row(5, 0), {0})
                  .s);
    EXPECT_EQ(chip.BlockMap(), ".BPFGD..");
}

TEST(NandChip, X8PartTakesBytes)
{
    NandChipConfig cfg = Config();
    // On a byte-wide part the column counts bytes, so spare byte 0 is column 2048. The read starts
    // one column before it and crosses from main to spare. ID values come one byte per cycle.
    cfg.geometry.bus_width = 8;
    cfg.geometry.main_words = 2048;
    cfg.geometry.spare_words = 64;
    NandChip chip(cfg);
    Drive(chip, On().Program(2048, Row(1, 0), {0x00}).Read(2047, Row(1, 0)).Out(0xFF).Out(0x00).s);
    Drive(chip, Seq().Cmd(0x90).Addr(0).Out(0xAD).Out(0xBC).s);
    EXPECT_EQ(chip.Counters().violations, 0u);
}

// ---------------------------------------------------------------------------
// Injected faults, as named scenarios

TEST(NandFaultScenario, ProgramFailsAfterTwoProgramsOfThePage)
{
    NandFaults f;
    // Block 40, page 6, failing after two good programs. The program of page 5 in between does not
    // count towards the two, since the entry names a single page.
    f.program_fail.push_back({40, 6, 2});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().Program(0, Row(40, 6), {0xFFFE}).Program(0, Row(40, 5), {0}).Program(0, Row(40, 6), {0xFFFD}).s);
    EXPECT_EQ(chip.Counters().program_failures, 0u);
    // The third program of page 6 fails: FAIL, and only the first half written.
    Seq s = Seq().Cmd(0x80).Page(0, Row(40, 6));
    for (uint32_t k = 0; k < kPageWords; k++)
        s.In(0x0000);
    Drive(chip, s.Cmd(0x10).Status(2, 0xE1).s);
    EXPECT_EQ(chip.Counters().program_failures, 1u);
    EXPECT_EQ(ArrayWord(chip, 40, 6, 0), 0x0000);
    EXPECT_EQ(ArrayWord(chip, 40, 6, kPageWords / 2 - 1), 0x0000);
    // A failing program still clears the first 528 words and leaves the others. Word 528 keeps
    // 0xFFFF because the two earlier programs touched word 0 only.
    EXPECT_EQ(ArrayWord(chip, 40, 6, kPageWords / 2), 0xFFFF);
    // The next program of another page starts with a clean status.
    Drive(chip, Seq().Program(0, Row(40, 7), {0}).s);
}

TEST(NandFaultScenario, ProgramFailOnAnyPageOfTheBlock)
{
    NandFaults f;
    f.program_fail.push_back({41, NandFaults::kAnyPage, 0});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    // kAnyPage covers the whole block: the first and the last page both fail, while block 42 next
    // to it passes.
    Drive(chip, On().Program(0, Row(41, 0), {0}, 0xE1).Program(0, Row(41, 63), {0}, 0xE1).Program(0, Row(42, 0), {0}).s);
    EXPECT_EQ(chip.Counters().program_failures, 2u);
    EXPECT_EQ(chip.Counters().Failures(), 2u);
}

TEST(NandFaultScenario, EraseFailsFromTheSecondErase)
{
    NandFaults f;
    // One erase is allowed, the second one fails. The word programmed in between shows that a
    // failed erase changes nothing.
    f.erase_fail.push_back({43, 1});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().Erase(43).Program(0, Row(43, 0), {0x1234}).Erase(43, 0xE1).s);
    EXPECT_EQ(ArrayWord(chip, 43, 0, 0), 0x1234);   // a failed erase leaves the block
    EXPECT_EQ(chip.Counters().erase_failures, 1u);
    EXPECT_EQ(chip.BlockChar(43), 'F');
}

int DiffBits(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t lo, uint32_t hi)
{
    // Counts differing bits in the bytes lo to hi - 1. Both vectors must have at least hi bytes.
    int n = 0;
    for (uint32_t i = lo; i < hi; i++)
        n += __builtin_popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return n;
}

std::vector<uint8_t> ReadWholePage(NandChip& chip, uint32_t block, uint32_t page)
{
    // Read leaves the part in data output at column 0, so the block transfer that follows gets the
    // whole page, main and spare. It counts as one page read for the faults that act on reads.
    Drive(chip, Seq().Read(0, Row(block, page)).s);
    std::vector<uint8_t> out(kPageBytes);
    chip.DataOutBlock(out.data(), kPageWords);
    return out;
}

TEST(NandFaultScenario, BitFlipsAtOnePageLeaveTheArray)
{
    NandFaults f;
    f.bit_flips.push_back({44, 2, 3, NandFaults::Area::Main});
    f.bit_flips.push_back({44, 3, 2, NandFaults::Area::Spare});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().s);
    std::vector<uint8_t> erased(kPageBytes, 0xFF);
    // Two rounds, because the flips have to come back with each read: three in page 2 and two in
    // page 3 make five a round and ten in all. PageData stays null, so they alter what is read and
    // never the array.
    for (int round = 0; round < 2; round++) {
        std::vector<uint8_t> p2 = ReadWholePage(chip, 44, 2);
        EXPECT_EQ(DiffBits(p2, erased, 0, 2048), 3);
        EXPECT_EQ(DiffBits(p2, erased, 2048, kPageBytes), 0);
        std::vector<uint8_t> p3 = ReadWholePage(chip, 44, 3);
        EXPECT_EQ(DiffBits(p3, erased, 0, 2048), 0);
        EXPECT_EQ(DiffBits(p3, erased, 2048, kPageBytes), 2);
    }
    EXPECT_EQ(ReadWholePage(chip, 44, 4), erased);
    EXPECT_EQ(chip.PageData(44, 2), nullptr);
    EXPECT_EQ(chip.Counters().bit_flips, 10u);
}

TEST(NandFaultScenario, RandomFlipsFollowTheSeed)
{
    NandFaults f;
    // One million per million means a flip on each page read, so every page must differ from the
    // erased state by exactly one bit. What depends on the seed is where the bit falls.
    f.random_flips.per_million = 1000000;
    f.random_flips.count = 1;
    f.seed = 77;
    std::vector<std::vector<uint8_t>> runs;
    for (uint64_t seed : {77ull, 77ull, 78ull}) {
        f.seed = seed;
        NandChipConfig cfg = Config();
        cfg.faults = f;
        NandChip chip(cfg);
        Drive(chip, On().s);
        std::vector<uint8_t> all;
        for (uint32_t p = 0; p < 4; p++) {
            std::vector<uint8_t> page = ReadWholePage(chip, 45, p);
            EXPECT_EQ(DiffBits(page, std::vector<uint8_t>(kPageBytes, 0xFF), 0, kPageBytes), 1);
            all.insert(all.end(), page.begin(), page.end());
        }
        runs.push_back(all);
    }
    // The same seed has to give the same four pages on a new chip, or a failing run could not be
    // repeated. Another seed has to give different ones.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

TEST(NandFaultScenario, StuckBusyFromTheThirdOperation)
{
    NandFaults f;
    f.stuck_busy.enabled = true;
    // The first two operations, the reset and the erase, finish normally. The third, the read,
    // never becomes ready, and even a reset does not free the part.
    f.stuck_busy.after = 2;
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().Cmd(0xFF).Status(1, 0xE0).Erase(1).Cmd(0x00).Page(0, 0).Cmd(0x30).s);
    for (int i = 0; i < 1000; i++)
        ASSERT_FALSE(chip.Ready());
    Drive(chip, Seq().Status(0, 0x80).Cmd(0xFF).Status(0, 0x80).s);
    // Switched off and on, it answers again until its next operation.
    chip.SetPower(false);
    // A power cycle brings back a ready status, but the fault remains: the next operation, here a
    // reset, hangs again at once and not after two more.
    Drive(chip, Seq().Power(true).Status(0, 0xE0).Cmd(0xFF).Ready(false).Ready(false).s);
}

TEST(NandFaultScenario, WrongIdOnOneSocket)
{
    NandFaults f;
    // Only the maker is overridden. The device code still reads 0xBC, so each ID byte can be
    // falsified by itself.
    f.wrong_id.maker = 0xEC;
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().Cmd(0x90).Addr(0).Out(0x00EC).Out(0x00BC).s);
}

TEST(NandFaultScenario, BlockGoesBadAfterItsFirstErase)
{
    NandFaults f;
    // The block turns bad after one erase, and the mark then shows in page 0 and in page 1. A
    // further erase clears it like other content and the mark does not come back, yet the map
    // keeps 'G'.
    f.goes_bad.push_back({46, 1, 0});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().Read(kSpareWord0, Row(46, 0)).Out(0xFFFF).Erase(46)
                  .Read(kSpareWord0, Row(46, 0)).Out(0x0000)
                  .Read(kSpareWord0, Row(46, 1)).Out(0x0000)
                  .Erase(46).Read(kSpareWord0, Row(46, 0)).Out(0xFFFF).s);
    EXPECT_EQ(chip.BlockChar(46), 'G');
}

TEST(NandFaultScenario, BlockGoesBadOnTheThirdScanOfItsMarkPage)
{
    NandFaults f;
    // The count runs over reads of page 0, the mark page. The read of page 1 in between does not
    // add to it, so the mark appears on the third read of page 0, and from then on in page 1 too.
    f.goes_bad.push_back({47, 0, 3});
    NandChipConfig cfg = Config();
    cfg.faults = f;
    NandChip chip(cfg);
    Drive(chip, On().Read(kSpareWord0, Row(47, 0)).Out(0xFFFF)
                  .Read(kSpareWord0, Row(47, 1)).Out(0xFFFF)
                  .Read(kSpareWord0, Row(47, 0)).Out(0xFFFF)
                  .Read(kSpareWord0, Row(47, 0)).Out(0x0000)
                  .Read(kSpareWord0, Row(47, 1)).Out(0x0000).s);
}

TEST(NandFaultScenario, FaultsOfOneSocketStayThere)
{
    NandFaults f;
    f.program_fail.push_back({48, NandFaults::kAnyPage, 0});
    NandChipConfig bad = Config(1);
    bad.faults = f;
    NandChip s1(bad);
    NandChip s2(Config(2));
    Drive(s1, On().Program(0, Row(48, 0), {0}, 0xE1).s);
    Drive(s2, On().Program(0, Row(48, 0), {0}, 0xE0).s);
    EXPECT_NE(s1.Summary().find("program_fail block=48"), std::string::npos) << s1.Summary();
    // A chip without faults still names its seed, and 1 is the default.
    EXPECT_NE(s2.Summary().find("none; seed=1"), std::string::npos) << s2.Summary();
}

// ---------------------------------------------------------------------------
// Faults as text

TEST(NandFaultsText, RoundTrip)
{
    NandFaults f;
    f.program_fail.push_back({5, 3, 2});
    f.program_fail.push_back({6, NandFaults::kAnyPage, 0});
    f.erase_fail.push_back({7, 1});
    f.bit_flips.push_back({9, 1, 3, NandFaults::Area::Spare});
    f.random_flips.per_million = 500;
    f.random_flips.count = 2;
    f.stuck_busy.enabled = true;
    f.stuck_busy.after = 10;
    f.wrong_id.device = 0xDA;
    f.goes_bad.push_back({12, 0, 3});
    f.goes_bad.push_back({13, 2, 0});
    f.seed = 42;
    std::string text = sim::DescribeNandFaults(f);
    // Values at their defaults are left out: no page for kAnyPage and no after=0. The seed is
    // always written and stands last.
    EXPECT_EQ(text,
              "program_fail block=5 page=3 after=2; program_fail block=6; erase_fail block=7 after=1; "
              "bit_flips block=9 page=1 count=3 area=spare; random_flips per_million=500 count=2 area=main; "
              "stuck_busy after=10; wrong_id device=0xDA; goes_bad block=12 on_read=3; "
              "goes_bad block=13 after_erases=2; seed=42");
    NandFaults g;
    std::string err;
    ASSERT_TRUE(sim::ParseNandFaults(text, &g, &err)) << err;
    EXPECT_EQ(sim::DescribeNandFaults(g), text);
    EXPECT_EQ(sim::DescribeNandFaults(NandFaults()), "none; seed=1");
    // Parsing replaces what `g` held and adds nothing to it: the faults of the first text are gone
    // afterwards. Empty entries and stray spaces are skipped, and numbers may be hexadecimal.
    ASSERT_TRUE(sim::ParseNandFaults("  none ;; seed=0x10 ", &g, &err)) << err;
    EXPECT_TRUE(g.Empty());
    EXPECT_EQ(g.seed, 16u);
}

TEST(NandFaultsText, BadEntriesAreNamed)
{
    struct Bad {
        const char* text;
        const char* says;
    } cases[] = {
        {"program_fail page=3", "block is required"},
        {"program_fail block=x", "'x' is not a number"},
        {"program_fail block=-1", "'-1' is not a number"},
        {"erase_fail block=1 pages=2", "pages is not a key of erase_fail"},
        {"bit_flips block=1 area=oob", "area must be page, main or spare"},
        {"bit_flips block=1 count=0", "count must be at least 1"},
        {"wrong_id maker=0x100", "'0x100' is not a number in 0..255"},
        {"wrong_id", "maker or device is required"},
        {"goes_bad block=3", "after_erases or on_read is required"},
        {"random_flips per_million=2000000", "per_million must be at most 1000000"},
        {"explode block=1", "unknown fault 'explode'"},
        {"erase_fail block=1 block=2", "key 'block' given twice"},
        {"erase_fail block", "'block' is not key=value"},
    };
    // The seed of 99 is a marker. If it is still there after a refused text, the parser has not
    // written a half-read result into the caller's faults.
    for (const Bad& b : cases) {
        NandFaults f;
        f.seed = 99;
        std::string err;
        EXPECT_FALSE(sim::ParseNandFaults(b.text, &f, &err)) << b.text;
        EXPECT_NE(err.find(b.says), std::string::npos) << b.text << " -> " << err;
        EXPECT_EQ(f.seed, 99u) << "a refused text must leave the faults alone";
    }
}

}  // namespace
