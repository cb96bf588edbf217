// The simulated engine's stream side and its model errors, driven through
// the driver on a Nand-ZB FPGA (and the other classes where they differ).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoardMap.h"
#include "FpgaRegs.h"
#include "FpgaRig.h"

namespace {

using sim::FpgaConfig;
using sim::HostError;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// An image whose page p holds PatternPage(p), 40 pages.
std::vector<uint8_t> StampedImage()
{
    std::vector<uint8_t> img;
    // Byte i of page p is (p + 7 * i) mod 256, so any two of the 40 pages differ at every offset.
    // A compare against the wrong page fails at its first byte, and data shifted by one byte shows
    // up as well.
    for (uint32_t p = 0; p < 40; p++) {
        std::vector<uint8_t> page = PatternPage(p);
        img.insert(img.end(), page.begin(), page.end());
    }
    return img;
}

// Fixture for a Nand-ZB board fed from a stamped host image. Member order matters: source is
// initialised from rig.host, so rig has to be declared before it. The constructor fills the image
// and hands the source to the board; SetUp then brings up the driver. Each test positions the
// stream itself.
class Stream : public ::testing::Test {
protected:
    Stream() : rig(FpgaConfig::NandZB(2)), image(StampedImage()), source(rig.host->Image())
    {
        std::string err;
        rig.host->Image().SetBytes(image, &err);
        rig.board.SetStreamSource(&source);
    }
    void SetUp() override
    {
        // Init has to come first: SetUpDevice asks SpeedUpInstalled() whether to set the state
        // machine defaults and the NAND parameters, and that answer is settled by Initialize.
        rig.Init();
        rig.SetUpDevice();
    }
    // Reads the stream RAM through the driver's own copy call. Address and length must be
    // multiples of 4, otherwise the driver raises a HostError with code 32.
    std::vector<uint8_t> Ram(uint32_t addr, uint32_t bytes)
    {
        std::vector<uint8_t> out(bytes);
        rig.api->ZB_CopyBRAMBuffer(out.data(), bytes, addr, false);
        return out;
    }
    // Has no range check: pos + bytes must stay within the image's 40 * 2112 = 84480 bytes.
    std::vector<uint8_t> Img(uint64_t pos, uint32_t bytes)
    {
        return std::vector<uint8_t>(image.begin() + pos, image.begin() + pos + bytes);
    }
    FpgaRig rig;
    std::vector<uint8_t> image;
    sim::ImageStreamSource source;
};

TEST_F(Stream, PositioningFillsTheCurrentBufferWithSixteenUnits)
{
    // A unit is 0x200 bytes, so sixteen fill one 0x2000-byte buffer. Page 5 starts at 5 * 2112 =
    // 10560 and the cursor ends at 10560 + 8192 = 18752, the position the next load would continue
    // from.
    rig.board.StreamPosition(5 * kPageBytes);
    EXPECT_EQ(Ram(0, 0x2000), Img(5 * kPageBytes, 0x2000));
    EXPECT_EQ(rig.Fpga().StreamCursor(), 5 * kPageBytes + 0x2000u);
    EXPECT_EQ(rig.api->ZB_MassStorageGetCurrentBRAMBuffer(), 0);

    // With buffer 1 current, the next positioning fills 0x2000..0x3FFF instead of the start of the
    // RAM.
    rig.Fpga().SetStreamBuffer(1);
    rig.board.StreamPosition(0);
    EXPECT_EQ(rig.api->ZB_MassStorageGetCurrentBRAMBuffer(), 1);
    EXPECT_EQ(Ram(0x2000, 0x2000), Img(0, 0x2000));
}

// Buffer 1 holds 0x2000..0x3FFF; six units loaded at 0x4000 fill the end
// of the stream RAM (four units) and wrap to its start (two more).
TEST_F(Stream, LoadsAheadAtTheLoadAddressAndWraps)
{
    rig.Fpga().SetStreamBuffer(1);
    rig.board.StreamPosition(0);
    // The load address can't be changed while a load is running, so the driver waits before
    // setting it.
    rig.api->SD_MassStorageWaitDone();
    rig.api->ZB_MassStorageSetAddrWrapMode(true);
    rig.api->ZB_MassStorageSetBRAMAddr(0x4000);
    rig.api->SD_MassStorageWaitDone();
    // The cursor stands at 0x2000 after positioning. Units 1 to 4 take image bytes 0x2000..0x27FF
    // to 0x4000..0x47FF, where the RAM ends; units 5 and 6 take 0x2800..0x2BFF to 0..0x3FF.
    rig.api->SD_MassStorageLoad(6);
    rig.api->SD_MassStorageWaitDone();
    EXPECT_EQ(Ram(0x4000, 0x800), Img(0x2000, 0x800));
    EXPECT_EQ(Ram(0, 0x400), Img(0x2800, 0x400));
    EXPECT_EQ(Ram(0x4400, 0x800), Img(0x2400, 0x800));   // a copy across the wrap
    EXPECT_EQ(rig.Fpga().StreamCursor(), 0x2C00u);
    EXPECT_EQ(rig.Fpga().StreamLoadAddr(), 0x400u);
    // The register field holds the count less one, so six units read back as 5.
    EXPECT_EQ(BusRead32(ZB_CTRL_REG) & ZB_CTRL_PAGES_MASK, 5u << ZB_CTRL_PAGES_SHIFT);
    EXPECT_TRUE(rig.Fpga().Errors().empty()) << rig.Fpga().Errors()[0];
}

TEST_F(Stream, StateMachineProgramsAndComparesStraightFromTheStream)
{
    rig.board.StreamPosition(3 * kPageBytes);
    rig.api->SM_Clear();
    // A second argument of 0 takes the page data from the stream RAM; 1 would take it from the
    // page buffers that CopyData2BRAM fills.
    rig.api->SM_SetSwitchMask(2, 0);
    rig.CompareMask(0);
    // With 64 pages per block, socket s uses block s + 1: rows 64, 128, 192 and 256 are page 0 of
    // blocks 1 to 4, and the second set is page 1 of the same blocks.
    const uint32_t rows[2][4] = {{64, 128, 192, 256}, {65, 129, 193, 257}};
    uint32_t words[2][5];
    // Both address sets are written before the first start, so neither is touched while an
    // operation is using it.
    for (int k = 0; k < 2; k++) {
        AddrWords(rows[k], words[k]);
        rig.api->SM_SetNandAddr(words[k], k == 1);
    }
    // Pages 3 and 4 of the image, the second one with address set 1.
    rig.api->ZB_StartOp(ZB_OP_PROGRAM, kPageWords, 0, true, true, false);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0u);
    // Start address 2112 is where image page 4 lies in the stream RAM. The result of the first
    // program has to be collected before this call, since a start on a busy state machine is
    // refused.
    rig.api->ZB_StartOp(ZB_OP_PROGRAM, kPageWords, kPageBytes, true, true, true);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0u);
    // PeekPage looks into the parts directly, so the programmed data is checked independently of
    // the engine's own verify below.
    for (unsigned s = 0; s < 4; s++) {
        std::vector<uint8_t> got(kPageBytes);
        rig.chips[s]->PeekPage(rows[0][s] / kPagesPerBlock, 0, got.data());
        EXPECT_EQ(got, PatternPage(3)) << s;
        rig.chips[s]->PeekPage(rows[1][s] / kPagesPerBlock, 1, got.data());
        EXPECT_EQ(got, PatternPage(4)) << s;
    }
    // The stream count registers take the page's bytes on x16.
    EXPECT_EQ(BusRead32(ZB_STREAM_COUNT_A_REG), kPageBytes);
    EXPECT_EQ(BusRead32(ZB_STREAM_COUNT_B_REG), kPageBytes);
    rig.api->ZB_StartOp(ZB_OP_VERIFY, kPageWords, kPageBytes, false, false, true);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0u);
    rig.api->ZB_StartOp(ZB_OP_VERIFY, kPageWords, 0, true, false, true);   // page 3 against page 4's rows
    // The low four bits carry one mismatch bit per socket. Pages 3 and 4 differ in every byte, so
    // all four are set, while the time-out bits in the high half stay clear.
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0x0Fu);
    rig.api->SM_ResetSwitchMask();
    EXPECT_TRUE(rig.Fpga().Errors().empty()) << rig.Fpga().Errors()[0];
    EXPECT_TRUE(rig.bus.Faults().empty());
}

// One state-machine program hands the same buffer to every socket: the four
// parts keep one copy of the page.
TEST_F(Stream, OneProgramStartLeavesOnePageSharedByTheFourSockets)
{
    rig.board.StreamPosition(3 * kPageBytes);
    rig.api->SM_Clear();
    rig.api->SM_SetSwitchMask(2, 0);
    rig.CompareMask(0);
    const uint32_t rows[4] = {64, 128, 192, 256};
    uint32_t words[5];
    AddrWords(rows, words);
    rig.api->SM_SetNandAddr(words, false);
    rig.api->ZB_StartOp(ZB_OP_PROGRAM, kPageWords, 0, true, true, false);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0u);
    const uint8_t* shared = rig.chips[0]->PageData(1, 0);
    ASSERT_NE(shared, nullptr);
    for (unsigned s = 0; s < 4; s++) {
        // This compares addresses, not contents: equal bytes in four separate copies would fail
        // here.
        EXPECT_EQ(rig.chips[s]->PageData(rows[s] / kPagesPerBlock, 0), shared) << s;
        std::vector<uint8_t> got(kPageBytes);
        rig.chips[s]->PeekPage(rows[s] / kPagesPerBlock, 0, got.data());
        EXPECT_EQ(got, PatternPage(3)) << s;
    }
    // Exactly four references means that each part holds one and that nothing else still keeps the
    // page.
    EXPECT_EQ(rig.chips[0]->Pages().Refs(shared), 4u);
}

TEST_F(Stream, ReadingStreamBytesThatWereNeverLoadedIsFlagged)
{
    rig.board.StreamPosition(0);
    rig.api->SM_Clear();
    rig.api->SM_SetSwitchMask(2, 0);
    // Positioning loaded 0..0x1FFF. A page of 0x840 bytes from 0x1800 runs to 0x203F, so the first
    // byte never loaded is at 0x2000. The whole overrun is logged as one error.
    rig.api->ZB_StartOp(ZB_OP_VERIFY, kPageWords, 0x1800, true, false, false);
    rig.api->SM_VerData_GetResult();
    ASSERT_EQ(rig.Fpga().Errors().size(), 1u);
    EXPECT_TRUE(Contains(rig.Fpga().Errors()[0], "0x2000 has not been loaded")) << rig.Fpga().Errors()[0];
}

TEST_F(Stream, StartAddressIsTakenModuloTheRamInBusUnits)
{
    // The stream RAM is 0x4800 bytes long, so 0x4802 becomes byte 2. On the 16-bit bus that is
    // unit 1; after the switch to 8 bits below, the same address gives 2.
    rig.api->ZB_StartOp(0, kPageWords, 0x4802, true, false, false);   // no start for operation 0
    EXPECT_EQ(rig.Fpga().SmReg(SM_START_ADDR_REG), 1u);
    EXPECT_FALSE(rig.Fpga().SmInUse());
    NAND_API_PARMS p = {2112, 5, 8, 0, true, 0};
    rig.api->SM_InitNandParameters(&p);
    rig.api->ZB_StartOp(0, 2112, 0x4802, true, false, true);
    EXPECT_EQ(rig.Fpga().SmReg(SM_START_ADDR_REG), 2u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_COUNT_REG), 2112u | SM_COUNT_SECOND);
}

TEST_F(Stream, StartWhileTheStateMachineIsBusyIsRefused)
{
    rig.board.StreamPosition(0);
    rig.api->SM_SetSwitchMask(2, 0);
    // The result of this program is deliberately left uncollected, which keeps the state machine
    // busy for the second start.
    rig.api->ZB_StartOp(ZB_OP_PROGRAM, kPageWords, 0, true, false, false);
    try {
        rig.api->ZB_StartOp(ZB_OP_PROGRAM, kPageWords, kPageBytes, true, false, true);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "ZB_StartOp: SM is busy!");
    }
}

struct DriverRefusal {
    const char* name;
    void (*call)(NANDHardwareAPI*);
    uint32_t code;
    const char* text;
};

// Derives from Stream, so each refused call meets a driver that is fully set up and the error can
// only come from the argument. WithParamInterface adds the parameter because Stream is already a
// test class.
class StreamRefusals : public Stream, public ::testing::WithParamInterface<DriverRefusal> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const DriverRefusal& c, std::ostream* os) { *os << c.name; }

TEST_P(StreamRefusals, RaiseTheirErrors)
{
    try {
        GetParam().call(rig.api);
        FAIL() << "accepted";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, GetParam().code);
        EXPECT_EQ(e.text, GetParam().text);
    }
}

// Global because the calls are stored as plain function pointers, and a lambda that captured a
// local buffer could not convert to one.
uint8_t g_buf[64];

INSTANTIATE_TEST_SUITE_P(
    Calls, StreamRefusals,
    ::testing::Values(
        DriverRefusal{"CopyOfOddLength", [](NANDHardwareAPI* a) { a->ZB_CopyBRAMBuffer(g_buf, 6, 0, false); }, 32,
                      "assert failed: (nBytes%4)==0"},
        DriverRefusal{"CopyFromOddAddress", [](NANDHardwareAPI* a) { a->ZB_CopyBRAMBuffer(g_buf, 8, 2, false); },
                      32, "assert failed: (byte_addr%4)==0"},
        DriverRefusal{"InputSelect2", [](NANDHardwareAPI* a) { a->ZB_DataInputSel(2); }, 32, "assert failed: false"},
        DriverRefusal{"Mux1", [](NANDHardwareAPI* a) { a->ZB_SetBRAM_Mux(1); }, 32, "assert failed: false"},
        DriverRefusal{"LoadOfNoPages", [](NANDHardwareAPI* a) { a->SD_MassStorageLoad(0); }, 39,
                      "SD_MassStorageLoad: page count out of range"},
        DriverRefusal{"LoadOf65Pages", [](NANDHardwareAPI* a) { a->SD_MassStorageLoad(65); }, 39,
                      "SD_MassStorageLoad: page count out of range"}),
    [](const ::testing::TestParamInfo<DriverRefusal>& i) { return std::string(i.param.name); });

struct StreamFault {
    const char* name;
    uint32_t error_bit;   // 0: none injected
    unsigned busy_reads;  // the load stays busy this long
    bool short_image;     // the host stream ends inside the load
};

class StreamFaults : public ::testing::TestWithParam<StreamFault> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const StreamFault& c, std::ostream* os) { *os << c.name; }

TEST_P(StreamFaults, EndTheWaitWith553)
{
    const StreamFault& c = GetParam();
    FpgaConfig f = FpgaConfig::NandZB(2);
    // The busy time is part of the configuration the rig is built from, which is why this test
    // makes its own rig and doesn't use the Stream fixture.
    f.stream_busy_reads = c.busy_reads;
    FpgaRig rig(f);
    std::vector<uint8_t> img = StampedImage();
    std::string err;
    rig.host->Image().SetBytes(img, &err);
    // A stream of 0x2100 bytes: 16 units, then a short 17th.
    struct Short : sim::StreamSource {
        uint32_t StreamRead(uint64_t pos, uint8_t* dst, uint32_t len) override
        {
            // The end is tested first, so the unsigned subtraction can't wrap. For the unit at
            // 0x2000 with len 0x200 this yields 0x100 bytes; from 0x2100 on it yields none.
            uint32_t n = pos >= 0x2100 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(len, 0x2100 - pos));
            std::memset(dst, 0x5A, n);
            return n;
        }
    } short_src;
    sim::ImageStreamSource full(rig.host->Image());
    rig.board.SetStreamSource(c.short_image ? static_cast<sim::StreamSource*>(&short_src) : &full);
    rig.Init();
    rig.board.StreamPosition(0);
    // Injected after positioning, so that the error meets the load of two units below and not the
    // initial fill.
    if (c.error_bit)
        rig.Fpga().InjectStreamError(c.error_bit);
    rig.api->ZB_MassStorageSetAddrWrapMode(true);
    rig.api->ZB_MassStorageSetBRAMAddr(0x2000);
    rig.api->SD_MassStorageLoad(2);
    try {
        rig.api->SD_MassStorageWaitDone();
        // Only a case with no injected error, a full image and fewer than 750000 busy polls may
        // get past the wait. For the others, arriving here is the failure.
        EXPECT_TRUE(c.error_bit == 0 && !c.short_image && c.busy_reads < 750000) << "passed";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamFaults,
                         ::testing::Values(StreamFault{"None", 0, 1, false}, StreamFault{"Error11", 11, 1, false},
                                           StreamFault{"Error12", 12, 1, false}, StreamFault{"Error13", 13, 1, false},
                                           StreamFault{"HostStreamEnds", 0, 1, true},
                                           StreamFault{"BusyPast750000Polls", 0, 800000, false}),
                         [](const ::testing::TestParamInfo<StreamFault>& i) { return std::string(i.param.name); });

TEST_F(Stream, LoadAddressCannotBeSetWhileLoading)
{
    rig.board.StreamPosition(0);
    // No wait follows, so the load is still running when the address is set. The refusal carries
    // the text SM_BUSY, unlike a failed wait, whose text is empty.
    rig.api->SD_MassStorageLoad(1);
    try {
        rig.api->ZB_MassStorageSetBRAMAddr(0x2000);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "SM_BUSY\n");
    }
}

TEST_F(Stream, ResetLeavesSixteenPagesNoWrapAndTheBusToTheCpu)
{
    // Wrap mode, page count and data routing are all moved away from their reset values first;
    // otherwise the checks would pass even if ZB_Reset did nothing.
    rig.api->ZB_MassStorageSetAddrWrapMode(true);
    rig.api->SD_MassStorageSetNumPages(3);
    rig.api->SM_SetSwitchMask(2, 1);
    rig.api->ZB_Reset();
    uint32_t c = BusRead32(ZB_CTRL_REG);
    EXPECT_EQ(c & ZB_CTRL_PAGES_MASK, 15u << ZB_CTRL_PAGES_SHIFT);
    EXPECT_EQ(c & (ZB_CTRL_WRAP | ZB_CTRL_MUX_MASK), 0u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_DATA_MASK_REG), 0u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_CTRL_REG) & SM_CTRL_DATA_BRAM, 0u);
}

// ---------------------------------------------------------------------------
// Model errors on the other classes

TEST(ModelErrors, StreamDataOnAnFpgaWithoutStreamEngineTimesOut)
{
    FpgaRig rig(FpgaConfig::Accelerated(6));
    rig.Init();
    rig.SetUpDevice();
    rig.api->SM_SetSwitchMask(2, 0);
    rig.api->SM_DataWriteBuff8(kPageWords, false);
    // 0xFF sets the failure bit and the time-out bit of all four sockets. The command counter
    // below shows that the operation never reached the first part.
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0xFFu);
    ASSERT_EQ(rig.Fpga().Errors().size(), 1u);
    EXPECT_TRUE(Contains(rig.Fpga().Errors()[0], "without a stream engine"));
    EXPECT_EQ(rig.chips[0]->Counters().commands, 0u);
}

TEST(ModelErrors, StartWithoutTheSwitchMaskReachesNoSocket)
{
    FpgaRig rig(FpgaConfig::NandZB(2));
    rig.Init();
    rig.SetUpDevice();
    rig.api->ZB_DataInputSel(1);   // page data from the page buffers, but no switch mask
    rig.api->SM_DataWriteBuff8(kPageWords, false);
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0xFFu);
    ASSERT_EQ(rig.Fpga().Errors().size(), 1u);
    EXPECT_TRUE(Contains(rig.Fpga().Errors()[0], "while the CPU owns the NAND bus"));
    for (unsigned s = 0; s < 4; s++)
        EXPECT_EQ(rig.chips[s]->Counters().programs, 0u);
}

TEST(ModelErrors, NoStateMachineOnAStandardFpga)
{
    FpgaRig rig(FpgaConfig::Standard());
    rig.Init();
    // On this class the write is dropped and the register reads 0 without an error. Only the start
    // bit, written below, is reported.
    BusWrite32(sim::kFpgaBase + SM_MODE_REG, 0x415);
    EXPECT_EQ(BusRead32(sim::kFpgaBase + SM_MODE_REG), 0u);
    EXPECT_TRUE(rig.Fpga().Errors().empty());
    BusWrite32(sim::kFpgaBase + SM_CTRL_REG, SM_CTRL_START_PROG);
    ASSERT_EQ(rig.Fpga().Errors().size(), 1u);
    EXPECT_TRUE(Contains(rig.Fpga().Errors()[0], "without a state machine"));
}

TEST(ModelErrors, StrictModeThrowsWithTheText)
{
    FpgaConfig f = FpgaConfig::NandZB(2);
    // In strict mode a model error is thrown where it happens. The accesses below go straight to
    // the bus, so the exception reaches the test without passing through the driver.
    f.strict = true;
    FpgaRig rig(f);
    rig.Init();
    EXPECT_THROW(BusWrite32(sim::kFpgaBase + SM_BITERR_REG, 1), std::runtime_error);
    try {
        BusWrite16(sim::kFpgaBase + sim::kRegDutData0, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(Contains(e.what(), "read-only register at B + 0x18")) << e.what();
    }
}

}  // namespace
