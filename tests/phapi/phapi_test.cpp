// The hardware-access object: pool, event-log splitting, board type and
// wait states, failure records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "Programmer.h"
#include "dbgcon.h"

namespace {

// LM_Phapi keeps its state in globals, so the fixture resets them before and after each test and
// no pool block or host registration carries over. Registration is left to the test body, because
// one test needs the state without a host and another expects registration itself to fail.
class PhapiTest : public ::testing::Test {
protected:
    explicit PhapiTest(int board_type = 1) : prog(Config(board_type)) { LM_Phapi::ResetGlobals(); }
    // The body runs before the member prog is destroyed, so the globals are reset while the
    // fixture's host still exists.
    ~PhapiTest() override { LM_Phapi::ResetGlobals(); }
    static sim::ProgrammerConfig Config(int board_type)
    {
        sim::ProgrammerConfig c;
        c.fpga = sim::FpgaChoice::Stub;
        c.board_type = board_type;
        // The tests expect this 6 back from FpgaWaitStates() and again after SetFPGAAccessWS(-1).
        c.fpga_ws = 6;
        return c;
    }
    void Register() { LM_Phapi::LMRegisterAPI(&prog.Host()); }
    sim::Programmer prog;
};

TEST_F(PhapiTest, PoolHandsOutAlignedBlocksUpToItsLimits)
{
    Register();
    // Blocks are aligned to PS_ALIGN, 8 bytes, so that every object placed
    // there is aligned.
    uint8_t* first = static_cast<uint8_t*>(theLM_Phapi.AlignedBufGet(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % PS_ALIGN, 0u);
    EXPECT_GE(first, PsHeapBuff);
    EXPECT_LT(first, PsHeapBuff + PS_ALIGN);
    // A size of 0 takes one unit; sizes round up to whole units.
    uint8_t* second = static_cast<uint8_t*>(theLM_Phapi.AlignedBufGet(5));
    EXPECT_EQ(second, first + PS_ALIGN);
    // With 8-byte units, the request for 5 takes (5 + 7) / 8 * 8 = 8 bytes, so the third block
    // starts 8 bytes after the second.
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(1), second + (5 + PS_ALIGN - 1) / PS_ALIGN * PS_ALIGN);
    // Three blocks are out already; ten more make 13, the most the pool hands out at once, however
    // small they are.
    for (int i = 3; i < 13; i++)
        ASSERT_NE(theLM_Phapi.AlignedBufGet(4), nullptr);
    try {
        theLM_Phapi.AlignedBufGet(4);
        ADD_FAILURE() << "14th block handed out";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 31u);
        EXPECT_EQ(e.text, "too many elements allocated");
    }
    // Blocks go back last in, first out; the next allocation reuses them.
    for (int i = 0; i < 12; i++)
        theLM_Phapi.AlignedBufFree(nullptr);
    // 13 blocks less 12 frees leave only the first. The frees pass a null pointer, so it is the
    // order of allocation, not the argument, that picks the block.
    EXPECT_EQ(pPSCurPtrNum, 1u);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(8), second);
}

TEST_F(PhapiTest, PoolRefusesARequestPastItsEnd)
{
    Register();
    // 14000 is a multiple of 8, so rounding adds nothing and the remainder is exact.
    ASSERT_NE(theLM_Phapi.AlignedBufGet(14000), nullptr);
    // 14336 - 14000 = 336 bytes are left: 400 passes the end, 336 would fit.
    for (unsigned size : {400u, 20000u, 0xFFFFFFFFu}) {
        try {
            theLM_Phapi.AlignedBufGet(size);
            ADD_FAILURE() << size << " bytes handed out";
        } catch (const sim::HostError& e) {
            EXPECT_EQ(e.code, 31u);
            // The message shows the size as a signed number, so 0xFFFFFFFF is reported as -1
            // bytes.
            EXPECT_EQ(e.text, "unable to alloc " + std::to_string(static_cast<int>(size)) + " bytes");
        }
    }
    // Refused requests must not count as blocks; only the 14000-byte one is outstanding.
    EXPECT_EQ(pPSCurPtrNum, 1u);
}

TEST_F(PhapiTest, PoolWithoutAHostPrintsAndHandsOutNothing)
{
    // Register() is left out on purpose: without a host the pool's errors go to the debug console
    // and the caller gets null instead of an exception.
    dbgcon::Clear();
    for (int i = 0; i < 13; i++)
        ASSERT_NE(theLM_Phapi.AlignedBufGet(1), nullptr);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(1), nullptr);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(100000), nullptr);
    std::string con = dbgcon::Contents();
    // The text is searched in parts because the source line number between them changes with edits
    // to LM_Phapi.cpp.
    EXPECT_NE(con.find("Error at LM_Phapi.cpp line "), std::string::npos);
    EXPECT_NE(con.find(": too many elements allocated\n"), std::string::npos);
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

TEST_F(PhapiTest, EventLogTextIsSplitAtLineEndsAndInto85CharacterPieces)
{
    Register();
    const std::string s85(85, 'x');
    // Each piece has its own letter, so a cut at the wrong offset or pieces posted out of order
    // would show.
    const std::string s200 = std::string(85, 'a') + std::string(85, 'b') + std::string(30, 'c');
    const SplitCase cases[] = {
        {"CR LF ends one line", "a\r\nb", {"a", "b"}},
        {"CR alone ends a line", "a\rb\n", {"a", "b"}},
        {"LF CR LF run", "one\n\r\ntwo", {"one", "two"}},
        {"empty lines are not posted", "\n\nx\n\n", {"x"}},
        {"85 characters go out whole", s85, {s85}},
        {"200 characters: 85, 85, 30", s200, {s200.substr(0, 85), s200.substr(85, 85), s200.substr(170)}},
        {"long line inside a text", "h\n" + s85 + "y", {"h", s85, "y"}},
    };
    for (const SplitCase& c : cases) {
        // The log accumulates and is compared as a whole, so it has to be empty before each case.
        prog.Host().ClearEventLog();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(prog.Host().EventLog(), c.lines) << c.name;
    }
}

TEST_F(PhapiTest, BoardOnChipSelect3TakesItsWaitStatesFromOptionRegister3)
{
    Register();
    EXPECT_EQ(theLM_Phapi.BoardType(), 1);
    EXPECT_EQ(theLM_Phapi.FpgaWaitStates(), 6);
    theLM_Phapi.SetFPGAAccessWS(3);
    // The wait states occupy bits 4 to 7 of the register.
    EXPECT_EQ((prog.Controller().Reg(0x11C) >> 4) & 0xF, 3u);
    // -1 is no count but a request to go back to the configured 6.
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ((prog.Controller().Reg(0x11C) >> 4) & 0xF, 6u);
    // A four-bit field holds 0 to 15, and -1 has its own meaning, so 16 and -2 are the nearest
    // values to be refused.
    for (int bad : {16, -2}) {
        try {
            theLM_Phapi.SetFPGAAccessWS(bad);
            ADD_FAILURE() << bad;
        } catch (const sim::HostError& e) {
            EXPECT_EQ(e.code, 39u) << bad;
        }
    }
    // The memory controller's patch bit is cleared once, with a trace.
    prog.Controller().SetReg(0x11C, prog.Controller().Reg(0x11C) | 0x8000);
    dbgcon::Clear();
    theLM_Phapi.SetFPGAAccessWS(5);
    // The mask 0x80F0 keeps the patch bit and the wait-state field: 0x50 means the bit is clear
    // and the field holds 5.
    EXPECT_EQ(prog.Controller().Reg(0x11C) & 0x80F0, 0x50u);
    EXPECT_EQ(dbgcon::Contents(), "LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
}

class PhapiBoard2Test : public PhapiTest {
protected:
    PhapiBoard2Test() : PhapiTest(2) {}
};

TEST_F(PhapiBoard2Test, BoardOnChipSelect0TakesItsWaitStatesFromOptionRegister0)
{
    Register();
    EXPECT_EQ(theLM_Phapi.BoardType(), 2);
    EXPECT_EQ(theLM_Phapi.FpgaWaitStates(), 6);
    theLM_Phapi.SetFPGAAccessWS(9);
    EXPECT_EQ((prog.Controller().Reg(0x104) >> 4) & 0xF, 9u);
}

class PhapiNoBoardTest : public PhapiTest {
protected:
    PhapiNoBoardTest() : PhapiTest(0) {}
};

TEST_F(PhapiNoBoardTest, UnknownBoardIsAFatalError)
{
    try {
        Register();
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.text, "unable to determine Controller Board type");
    }
    // The failed registration must not leave the object marked as initialized.
    EXPECT_FALSE(LM_Phapi::m_initialized);
    // The board type is checked again on use, with the same code but a different text.
    try {
        theLM_Phapi.SetFPGAAccessWS(3);
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.text, "unknown Controller Board type");
    }
}

TEST_F(PhapiTest, FailureRecordsAndSocketMasks)
{
    Register();
    // Mask 0x5 has bits 0 and 2 set, so sockets 0 and 2 get the record and 1 and 3 stay without
    // one.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, (7u << 12) | 3);
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr;
    const AlgorithmTypes::DEV_OP_E want[4] = {AlgorithmTypes::DEV_OP_PROGRAM, AlgorithmTypes::DEV_OP_NONE,
                                              AlgorithmTypes::DEV_OP_PROGRAM, AlgorithmTypes::DEV_OP_NONE};
    for (int s = 0; s < 4; s++) {
        theLM_Phapi.SocketFailStatusGet(s, op, addr);
        EXPECT_EQ(op, want[s]) << s;
        // A socket without a record reports address 0 along with DEV_OP_NONE.
        EXPECT_EQ(addr, want[s] == AlgorithmTypes::DEV_OP_NONE ? 0u : (7u << 12) | 3) << s;
    }
    for (int bad : {-1, 4}) {
        try {
            theLM_Phapi.SocketFailStatusGet(bad, op, addr);
            ADD_FAILURE() << bad;
        } catch (const sim::HostError& e) {
            EXPECT_EQ(e.code, 32u);
            EXPECT_EQ(e.text, bad < 0 ? "assert failed: nDUT>=0" : "assert failed: nDUT<MAX_SOCKET_NUM");
        }
    }
    // Host socket 3 is socket index 1, bit 1 of the DUT mask; the socket
    // mask holds the same four bits in reverse order.
    prog.Host().SocketStateSet(4, 3);
    // 0xF without bit 1 is 1101, or 0xD; read in reverse order it is 1011, or 0xB.
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xDu);
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0xBu);
}

TEST_F(PhapiTest, DebugMessagesGoToTheEventLogWhenTheHostAsksForThem)
{
    sim::ProgrammerConfig cfg;
    cfg.fpga = sim::FpgaChoice::Stub;
    cfg.host.features["Debug Messages in Eventlog"] = 1;
    // The feature belongs to the configuration a Programmer is built from, so this test registers
    // a second one in place of the fixture's.
    sim::Programmer p2(cfg);
    LM_Phapi::LMRegisterAPI(&p2.Host());
    zn_printf("count %d\n", 3);
    EXPECT_EQ(p2.Host().EventLog(), std::vector<std::string>{"count 3"});
}

}  // namespace
