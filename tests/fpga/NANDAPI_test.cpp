// The FPGA NAND driver against the simulated engine, on every FPGA class.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "BoardMap.h"
#include "FpgaRegs.h"
#include "FpgaRig.h"

namespace {

using sim::FpgaConfig;
using sim::HostError;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// ---------------------------------------------------------------------------
// Detection

struct DetectCase {
    const char* name;
    // The low half is the FPGA version and the top byte the revision: 0x0300F110 is version
    // 0xF110, revision 3.
    uint32_t version_word;
    uint32_t code;           // 0: accepted
    const char* text;
    // The complete host event log in order; an additional line fails the case just as a missing
    // one does.
    std::vector<std::string> log;
    bool accelerated;
    bool zb;
    // Not always the revision in the log: the Nand-ZB cases log 1 or 2 while FPGARevision() gives
    // 0.
    uint8_t revision;        // FPGARevision() after Initialize
    bool self_tests;
};

class Detect : public ::testing::TestWithParam<DetectCase> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Detect, ClassTextsAndSelfTests)
{
    const DetectCase& c = GetParam();
    FpgaConfig f;
    f.version_word = c.version_word;
    FpgaRig rig(f);
    // Create and Initialize are called separately here, because the driver object has to survive a
    // refusal for its class, revision and log to be checked afterwards.
    rig.Create();
    if (c.code) {
        try {
            rig.api->Initialize(rig.host.get(), false);
            FAIL() << "accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.text, c.text);
        }
    } else {
        EXPECT_EQ(rig.api->Initialize(rig.host.get(), false), 0);
    }
    EXPECT_EQ(rig.host->EventLog(), c.log);
    EXPECT_EQ(rig.api->SpeedUpInstalled(), c.accelerated);
    EXPECT_EQ(rig.api->IsZBSupported(), c.zb);
    EXPECT_EQ(rig.api->FPGARevision(), c.revision);
    // Each self-test announces itself on the debug console, which the rig clears when it is built,
    // so these lines come from this Initialize. Refused revisions show neither line: the revision
    // is checked before the tests run.
    EXPECT_EQ(Contains(dbgcon::Contents(), "FPGARegisterTest\n"), c.self_tests);
    EXPECT_EQ(Contains(dbgcon::Contents(), "FPGATest_BRAM\n"), c.self_tests);
    EXPECT_TRUE(rig.Fpga().Errors().empty()) << rig.Fpga().Errors()[0];
}

// The cases sit on both sides of each limit: standard 7 is refused and 8 accepted, accelerated
// revision 2 refused and 3 accepted, Nand-ZB revision 1 refused and 2 accepted. The version limit
// raises code 553, an obsolete revision code 32.
INSTANTIATE_TEST_SUITE_P(
    Versions, Detect,
    ::testing::Values(
        DetectCase{"StandardBelow8IsRefused", 0x00000007, 553, "wrong FPGA version",
                   {"FPGA version (0x7; revision 0)\n",
                    "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n"},
                   false, false, 0, false},
        DetectCase{"Standard8", 0x00000008, 0, "",
                   {"FPGA version (0x8; revision 0)\n", "Using standard FPGA (0x8)\n"}, false, false, 0, false},
        DetectCase{"Tsop16", 0x0000F019, 0, "",
                   {"FPGA version (0xF019; revision 0)\n", "Using Nandx16 TSOP FPGA (0xF019)\n"}, false, false, 0,
                   false},
        DetectCase{"AcceleratedRevision2IsObsolete", 0x0200F110, 32, "obsolete FPGA revision 0x2",
                   {"FPGA version (0xF110; revision 2)\n", "Using Nand accelerated FPGA (0xF110; revision 2)\n"},
                   false, false, 2, false},
        DetectCase{"AcceleratedRevision3RunsBothTests", 0x0300F110, 0, "",
                   {"FPGA version (0xF110; revision 3)\n", "Using Nand accelerated FPGA (0xF110; revision 3)\n"},
                   true, false, 3, true},
        DetectCase{"AcceleratedF111Revision6", 0x0600F111, 0, "",
                   {"FPGA version (0xF111; revision 6)\n", "Using Nand accelerated FPGA (0xF111; revision 6)\n"},
                   true, false, 6, true},
        DetectCase{"ZipBurstRevision1IsObsolete", 0x0100F112, 32, "obsolete FPGA revision 0x1",
                   {"FPGA version (0xF112; revision 1)\n", "Using Nand-ZB FPGA (0xF112; revision 1)\n"}, false,
                   false, 0, false},
        DetectCase{"ZipBurstRevision2ReadsRevision0", 0x0200F112, 0, "",
                   {"FPGA version (0xF112; revision 2)\n", "Using Nand-ZB FPGA (0xF112; revision 2)\n"}, true, true,
                   0, true},
        DetectCase{"UnknownAbove0x1000IsAcceptedSilently", 0x00001234, 0, "",
                   {"FPGA version (0x1234; revision 0)\n"}, false, false, 0, false}),
    [](const ::testing::TestParamInfo<DetectCase>& i) { return std::string(i.param.name); });

TEST(DriverSetUp, NullHostAnswers1)
{
    FpgaRig rig(FpgaConfig::NandZB());
    rig.Create();
    // A null host is answered with a return value, not a HostError, as there is no host to raise
    // one through.
    EXPECT_EQ(rig.api->Initialize(nullptr, false), 1);
    // Nothing was fetched: destroying it must not touch the hardware.
    size_t faults = rig.bus.Faults().size();
    rig.api->DeleteObj();
    // Cleared so that the rig's destructor doesn't delete the driver a second time.
    rig.api = nullptr;
    EXPECT_EQ(rig.bus.Faults().size(), faults);
    EXPECT_EQ(pPSCurPtrNum, 0u);
}

// Covers the driver's lifetime: it occupies one block of the static pool, and DeleteObj has to
// return that block and undo the legacy mode, the data source and the mux setting.
TEST(DriverSetUp, LivesInThePoolAndRestoresTheHardware)
{
    FpgaRig rig(FpgaConfig::NandZB());
    rig.Init(true);
    EXPECT_GE(reinterpret_cast<uint8_t*>(rig.api), PsHeapBuff);
    EXPECT_LT(reinterpret_cast<uint8_t*>(rig.api), PsHeapBuff + PS_HEAP_SIZE);
    EXPECT_EQ(pPSCurPtrNum, 1u);
    rig.api->InitPins(FpgaRig::PIN(8), FpgaRig::PIN(166), FpgaRig::PIN(167), FpgaRig::PIN(165), FpgaRig::PIN(164));
    // Fetched now because the mode register is read again after the driver object is gone.
    bus_addr_t mode = rig.api->NandModeRegAddr();
    EXPECT_EQ(BusRead16(mode) & (NAND_MODE_LEGACY_PINS | NAND_MODE_LEGACY), NAND_MODE_LEGACY_PINS | NAND_MODE_LEGACY);
    // Routes page data from the page buffers, so that there is a non-zero control register and mux
    // for DeleteObj to restore.
    rig.api->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(rig.Fpga().SmReg(SM_CTRL_REG), SM_CTRL_DATA_BRAM);
    rig.api->DeleteObj();
    rig.api = nullptr;
    EXPECT_EQ(pPSCurPtrNum, 0u);
    EXPECT_EQ(BusRead16(mode) & (NAND_MODE_LEGACY_PINS | NAND_MODE_LEGACY), 0);
    EXPECT_EQ(rig.Fpga().SmReg(SM_CTRL_REG), 0u);
    EXPECT_EQ(BusRead32(ZB_CTRL_REG) & ZB_CTRL_MUX_MASK, 0u);
}

TEST(DriverSetUp, RegisterTestPatternsAdvanceBy1000PerTest)
{
    FpgaRig rig(FpgaConfig::Accelerated(6));
    // The patterns are static and keep their values between tests in one process, so the check is
    // relative to a copy taken here and not to fixed numbers.
    std::vector<uint16_t> before(NANDHardwareAPI::FPGARegisterTestPatterns(),
                                 NANDHardwareAPI::FPGARegisterTestPatterns() + 11);
    rig.Init();
    // The second Initialize on the same object runs the register test again. Two runs add 2 *
    // 1000, and the cast in the loop below lets a pattern wrap at 65536.
    EXPECT_EQ(rig.api->Initialize(rig.host.get(), false), 0);
    const uint16_t* after = NANDHardwareAPI::FPGARegisterTestPatterns();
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(after[i], static_cast<uint16_t>(before[i] + 2000)) << i;
}

// Stuck bits in one of the seven registers fail the register test with the
// register's position; the last failing register wins.
struct RegFaultCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> stuck;   // offset from B, bits stuck at 1
    uint32_t code;                                       // 0: passes
};

class RegisterTest : public ::testing::TestWithParam<RegFaultCase> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const RegFaultCase& c, std::ostream* os) { *os << c.name; }

TEST_P(RegisterTest, FailsWithThePosition)
{
    FpgaRig rig(FpgaConfig::Accelerated(6));
    // The stuck bits have to be in place before Initialize, since that is where the register test
    // runs. They stay until the rig's destructor clears them.
    for (auto& st : GetParam().stuck)
        rig.Fpga().InjectStuckBits(st.first, st.second, 0);
    rig.Create();
    if (GetParam().code == 0) {
        EXPECT_EQ(rig.api->Initialize(rig.host.get(), false), 0);
        return;
    }
    try {
        rig.api->Initialize(rig.host.get(), false);
        FAIL() << "passed";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "FPGARegisterTest failed - code " + std::to_string(GetParam().code) + "\n");
    }
    // A failed register test ends the initialisation, so the RAM test must not have been
    // announced.
    EXPECT_FALSE(Contains(dbgcon::Contents(), "FPGATest_BRAM"));
}

// The position counts the compare port as 1, the four lanes as 2 to 5, the strobe as 6 and Cfg9 as
// 7. Lanes are halfwords, so lane 3 is at kRegLane0 + 6 and gives 2 + 3 = 5. With lane 0 and the
// strobe both stuck the code is 6, not 2: the test goes on after a failure and overwrites the
// code.
INSTANTIATE_TEST_SUITE_P(
    Registers, RegisterTest,
    ::testing::Values(RegFaultCase{"ComparePort", {{sim::kPortGangCmp, 0x0100}}, 1},
                      RegFaultCase{"Lane0", {{sim::kRegLane0, 0x0001}}, 2},
                      RegFaultCase{"Lane3", {{sim::kRegLane0 + 6, 0x8000}}, 5},
                      RegFaultCase{"Strobe", {{sim::kRegStrobe, 0x0004}}, 6},
                      RegFaultCase{"Cfg9LowByte", {{sim::kRegCfg9, 0x0080}}, 7},
                      RegFaultCase{"Cfg9HighByteIsNotCompared", {{sim::kRegCfg9, 0x0100}}, 0},
                      RegFaultCase{"LastFailingRegisterWins", {{sim::kRegLane0, 1}, {sim::kRegStrobe, 1}}, 6}),
    [](const ::testing::TestParamInfo<RegFaultCase>& i) { return std::string(i.param.name); });

struct BramFaultCase {
    const char* name;
    FpgaConfig fpga;
    uint32_t off;    // word at B + off with bit 3 stuck at 1
    uint32_t code;
};

class BramTest : public ::testing::TestWithParam<BramFaultCase> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const BramFaultCase& c, std::ostream* os) { *os << c.name; }

TEST_P(BramTest, FailsWithTheCode)
{
    const BramFaultCase& c = GetParam();
    FpgaRig rig(c.fpga);
    // A bit stuck at 1 shows up only if the test writes a 0 to it, so the case also proves that
    // this word is covered by a pattern with bit 3 clear.
    rig.Fpga().InjectStuckBits(c.off, 0x8, 0);
    rig.Create();
    try {
        rig.api->Initialize(rig.host.get(), false);
        FAIL() << "passed";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "Reset to solve: BRAM failed - code " + std::to_string(c.code));
    }
    // The test buffer went back to the host.
    EXPECT_EQ(rig.host->MemBlocksInUse(), 0u);
}

// Code 1 is the first page buffer, 2 the second and 51 the address RAM. On revision 3 offset
// 0x1800 still counts as the first buffer; from revision 4 on the second buffer is tested at
// FPGA_BRAM3_OFF. The Nand-ZB page RAM also answers with 2.
INSTANTIATE_TEST_SUITE_P(
    Rams, BramTest,
    ::testing::Values(BramFaultCase{"FirstBuffer", FpgaConfig::Accelerated(6), FPGA_BRAM_OFF + 0x100, 1},
                      BramFaultCase{"SecondHalfBeforeRevision4", FpgaConfig::Accelerated(3), FPGA_BRAM_OFF + 0x1800, 1},
                      BramFaultCase{"SecondBuffer", FpgaConfig::Accelerated(4), FPGA_BRAM3_OFF + 0x40, 2},
                      BramFaultCase{"AddressRam", FpgaConfig::Accelerated(6), FPGA_BRAM2_OFF + 0x24, 51},
                      BramFaultCase{"ZipBurstPageRam", FpgaConfig::NandZB(2), ZB_BRAM_OFF + 0x4400, 2}),
    [](const ::testing::TestParamInfo<BramFaultCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Pins

struct PinCase {
    const char* name;
    FpgaConfig fpga;
    // Passed to Init. Legacy mode accepts a different set of pins, so the same numbers can be
    // right in one mode and refused in the other.
    bool legacy;
    uint32_t ce, we, oe, ale, cle;
    uint32_t code;
    const char* text;
};

class InitPins : public ::testing::TestWithParam<PinCase> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

TEST_P(InitPins, RefusesUnsupportedPins)
{
    const PinCase& c = GetParam();
    FpgaRig rig(c.fpga);
    rig.Init(c.legacy);
    try {
        rig.api->InitPins(FpgaRig::PIN(c.ce), FpgaRig::PIN(c.we), FpgaRig::PIN(c.oe), FpgaRig::PIN(c.ale),
                          FpgaRig::PIN(c.cle));
        // Reached only when InitPins accepts the pins, which is correct for code 0 alone. If a
        // case with code 0 throws, the comparison in the handler fails instead.
        EXPECT_EQ(c.code, 0u) << "accepted";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }
}

// ALE 170 is accepted on the standard FPGA and refused on the accelerated one. An unsupported pin
// raises code 33 with a text naming the signal; wrong pins in legacy mode raise code 32 with an
// empty text.
INSTANTIATE_TEST_SUITE_P(
    Pins, InitPins,
    ::testing::Values(
        PinCase{"AcceleratedAle170", FpgaConfig::Accelerated(6), false, 8, 10, 187, 170, 189, 33,
                "unsupported setting for ALE pin"},
        PinCase{"AcceleratedCle178", FpgaConfig::Accelerated(6), false, 8, 10, 187, 188, 178, 33,
                "unsupported setting for CLE pin"},
        PinCase{"StandardAle170", FpgaConfig::Standard(), false, 8, 10, 187, 170, 189, 0, ""},
        PinCase{"StandardAlePlainPin", FpgaConfig::Standard(), false, 8, 10, 187, 12, 189, 33,
                "unsupported setting for ALE pin"},
        PinCase{"Oe100", FpgaConfig::NandZB(), false, 8, 10, 100, 188, 189, 33, "unsupported setting for OE pin"},
        PinCase{"We7", FpgaConfig::Tsop16(), false, 8, 7, 9, 188, 189, 33, "unsupported setting for WE pin"},
        PinCase{"LegacyWrongPins", FpgaConfig::NandZB(), true, 8, 10, 187, 188, 189, 32, ""},
        PinCase{"LegacyPins", FpgaConfig::NandZB(), true, 8, 166, 167, 165, 164, 0, ""}),
    [](const ::testing::TestParamInfo<PinCase>& i) { return std::string(i.param.name); });

TEST(Pins, StandardFpgaDrivesAle170OnBit10)
{
    FpgaRig rig(FpgaConfig::Standard());
    rig.Init();
    rig.api->InitPins(FpgaRig::PIN(8), FpgaRig::PIN(10), FpgaRig::PIN(187), FpgaRig::PIN(170), FpgaRig::PIN(189));
    rig.api->SetALE(true);
    EXPECT_EQ(rig.Fpga().PinReg(), 1u << 10);
    rig.api->SetALE(false);
    // The register is compared as a whole, so the expected value also proves that SetALE(false)
    // took bit 10 away again.
    rig.api->SetCLE(true);
    EXPECT_EQ(rig.Fpga().PinReg(), 1u << 29);
}

// Worked out from the pin table: OE 187 -> pin-mask bit 27, route bit 22,
// routing halfword 0x800; WE 10 -> flag bit 1; ALE 188 -> bit 28, route bit
// 25; CLE 189 -> bit 29, route bits 26-27.
TEST(Pins, DevicePinsGiveTheStateMachineItsMasks)
{
    FpgaRig rig(FpgaConfig::NandZB());
    rig.Init();
    rig.SetUpDevice();
    rig.api->SM_SetSwitchMask(2, 1);
    // Bits 27, 28 and 29 for OE, ALE and CLE: 0x08000000 + 0x10000000 + 0x20000000.
    EXPECT_EQ(rig.Fpga().SmReg(SM_PIN_MASK_REG), 0x38000000u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_PIN_FLAGS_REG), 0x2u);
    // Bit 22 for OE, bit 25 for ALE and bits 26 and 27 for CLE: 0x00400000 + 0x02000000 +
    // 0x0C000000.
    EXPECT_EQ(rig.Fpga().SmReg(SM_PIN_ROUTE_REG), 0x0E400000u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_DATA_MASK_REG), 0xFFFFu);
    // A 32-bit read on this bus returns the halfword at the lower address in the upper 16 bits,
    // hence the shift.
    EXPECT_EQ(BusRead32(sim::kFpgaBase + sim::kRegOscFreq) >> 16, 0x800u);
    EXPECT_EQ(BusRead32(ZB_CTRL_REG) & ZB_CTRL_MUX_MASK, ZB_CTRL_MUX_2);
    EXPECT_EQ(rig.Fpga().SmReg(SM_CTRL_REG) & SM_CTRL_DATA_BRAM, SM_CTRL_DATA_BRAM);
}

TEST(Pins, LegacyChipEnableFollowsTheActiveDuts)
{
    RigOptions o = FpgaRig::Opts(FpgaConfig::NandZB());
    // A socket's index is 4 less its host number, so hosts 4 and 2 become indexes 0 and 2.
    o.sockets = {4, 2};   // socket indexes 0 and 2: active DUT mask 0101
    FpgaRig rig(o);
    rig.Init(true);
    rig.api->InitPins(FpgaRig::PIN(8), FpgaRig::PIN(166), FpgaRig::PIN(167), FpgaRig::PIN(165), FpgaRig::PIN(164));
    rig.api->PinSet(FpgaRig::PIN(8), PIN_LEVEL_HIGH);
    EXPECT_EQ(rig.Fpga().PinReg() & 0xF, 0xFu);
    rig.api->PinSet(FpgaRig::PIN(8), PIN_LEVEL_LOW);
    // Chip enable is active low. Only the active DUTs, mask 0x5, are pulled down: 0xF with bits 0
    // and 2 cleared is 0xA.
    EXPECT_EQ(rig.Fpga().PinReg() & 0xF, 0xAu);
    EXPECT_TRUE(rig.Fpga().CeLow(0));
    EXPECT_FALSE(rig.Fpga().CeLow(1));
    rig.api->PinSet(FpgaRig::PIN(8), PIN_LEVEL_HIGH);
    EXPECT_EQ(rig.Fpga().PinReg() & 0xF, 0xFu);
    try {
        // A level that is neither low nor high is refused instead of being taken as one of them.
        rig.api->PinSet(FpgaRig::PIN(8), static_cast<PIN_LEVEL_E>(2));
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 553u);
    }
}

TEST(Pins, PerDutChipEnableOnRevision5)
{
    FpgaRig rig(FpgaConfig::Accelerated(5));
    rig.Init();
    rig.SetUpDevice();   // CE low through the host pin
    rig.api->ExtPinEnable(true);
    // The group of pin 8 takes the pin's current level: low on every DUT.
    EXPECT_EQ(rig.Fpga().EnabledMask(), 0xFu);
    // The mask 0x0A raises chip enable on socket indexes 1 and 3, which leaves 0 and 2 enabled:
    // 0x5. In the register the mask sits from bit 16 upwards.
    rig.api->ExtPinSet(FpgaRig::PIN(8), PIN_LEVEL_HIGH, 0x0A);
    EXPECT_EQ(rig.Fpga().EnabledMask(), 0x5u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_EXT_PIN_REG), 0x000A0000u);
    // With per-DUT control off, the host pin counts again. It is still low from SetUpDevice, so
    // all four sockets are enabled.
    rig.api->ExtPinEnable(false);
    EXPECT_EQ(rig.Fpga().EnabledMask(), 0xFu);
    try {
        rig.api->ExtPinSet(FpgaRig::PIN(9), PIN_LEVEL_HIGH, 1);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 39u);
    }
}

TEST(Pins, PerDutPinsNeedRevision5)
{
    FpgaRig rig(FpgaConfig::Accelerated(4));
    rig.Init();
    try {
        rig.api->ExtPinSet(FpgaRig::PIN(8), PIN_LEVEL_HIGH, 1);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "assert failed: IsDUTSpecificCESupported()==true");
    }
}

// ---------------------------------------------------------------------------
// CPU-driven cycles, on every class

class Cycles : public ::testing::TestWithParam<FpgaConfig> {
protected:
    // Host socket 3 (socket index 1) is off unless a test asks for all four.
    void SetUp() override { Make(false, {1, 2, 4}); }
    // Builds a fresh rig with cycle recorders in the sockets. Tests call it again when they need
    // legacy mode or all four sockets, and whatever was set on the earlier rig is gone.
    void Make(bool legacy, std::vector<unsigned> sockets)
    {
        // The old rig must be destroyed before the new one is built. Its destructor resets the
        // LM_Phapi globals, and if that ran later it would undo the registration the new rig has
        // just made.
        rig.reset();
        RigOptions o = FpgaRig::Opts(GetParam());
        o.recorders = true;
        o.sockets = sockets;
        rig.reset(new FpgaRig(o));
        rig->Init(legacy);
        if (legacy) {
            rig->api->InitPins(FpgaRig::PIN(8), FpgaRig::PIN(166), FpgaRig::PIN(167), FpgaRig::PIN(165),
                               FpgaRig::PIN(164));
            rig->api->PinSet(FpgaRig::PIN(8), PIN_LEVEL_LOW);
        } else {
            rig->SetUpDevice();
        }
        // A mask of 0 ignores no data bit. The cycles recorded so far are then dropped, so a test
        // sees only its own.
        rig->CompareMask(0);
        for (auto& r : rig->rec)
            r.cycles.clear();
    }
    std::vector<std::string> Of(unsigned s) { return rig->rec[s].cycles; }
    NANDHardwareAPI* api() { return rig->api; }
    std::unique_ptr<FpgaRig> rig;
};

TEST_P(Cycles, CommandAddressAndDataReachOnlyEnabledSockets)
{
    api()->CommandCycle(0x80);
    api()->AddrWriteSet(0x11, 0x22, 0x33, 0x44);
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    // The bytes 0x12, 0x34 go out as the word 0x1234, first byte in the high half. The 8-bit call
    // that follows puts one byte in the low half of each cycle.
    api()->DataWriteBuff16(reinterpret_cast<const uint16_t*>(bytes), 2);
    api()->DataWriteBuff8(bytes, 3);
    const std::vector<std::string> common = {"C80", "D1234", "D5678", "D0012", "D0034", "D0056"};
    const char* addr[4] = {"A11", "A22", "A33", "A44"};
    for (unsigned s : {0u, 2u, 3u}) {
        std::vector<std::string> want = common;
        // The address cycle belongs right after the command, and it is the only one that differs
        // between the sockets.
        want.insert(want.begin() + 1, addr[s]);
        EXPECT_EQ(Of(s), want) << "socket index " << s;
    }
    EXPECT_TRUE(Of(1).empty());
    // The lanes are cleared and the strobe restored after the address cycle.
    for (unsigned s = 0; s < 4; s++)
        EXPECT_EQ(rig->Fpga().Lane(s), 0);
    EXPECT_EQ(BusRead16(api()->StrobeRegAddr()), 0);
    EXPECT_TRUE(rig->Fpga().Errors().empty());
}

// Per-socket data: each socket's word in its lane, the strobe at 0xFFFF,
// one write of the gang port.
TEST_P(Cycles, LaneCycleGivesEverySocketItsOwnData)
{
    // The lane words differ from the gang word 0x1234, so each recorded cycle shows which source
    // the data came from.
    for (unsigned s = 0; s < 4; s++)
        BusWrite16(api()->LaneRegAddr(s), static_cast<uint16_t>(0xA000 + s));
    BusWrite16(api()->StrobeRegAddr(), STROBE_LANES);
    BusWrite16(api()->GangSktAddr(), 0x1234);
    // With the strobe back at 0, the same write of the gang port broadcasts its own value again;
    // the lane words are left loaded but are not used.
    BusWrite16(api()->StrobeRegAddr(), 0);
    BusWrite16(api()->GangSktAddr(), 0x1234);
    EXPECT_EQ(Of(0), (std::vector<std::string>{"DA000", "D1234"}));
    EXPECT_EQ(Of(2), (std::vector<std::string>{"DA002", "D1234"}));
    EXPECT_EQ(Of(3), (std::vector<std::string>{"DA003", "D1234"}));
    EXPECT_TRUE(Of(1).empty());
}

TEST_P(Cycles, NothingReachesASocketWithCeHigh)
{
    api()->PinSet(FpgaRig::PIN(8), PIN_LEVEL_HIGH);
    api()->CommandCycle(0xFF);
    for (unsigned s = 0; s < 4; s++)
        EXPECT_TRUE(Of(s).empty());
}

TEST_P(Cycles, SevenBytesMakeSevenCyclesInOrderAndNoneMakeNone)
{
    alignas(4) const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Seven is no multiple of four, so the odd bytes at the end are covered as well. The eighth
    // byte of the array must never appear on the bus.
    api()->DataWriteBuff8(bytes, 7);
    EXPECT_EQ(Of(0), (std::vector<std::string>{"D0001", "D0002", "D0003", "D0004", "D0005", "D0006", "D0007"}));
    rig->rec[0].cycles.clear();
    api()->DataWriteBuff8(bytes, 0);
    EXPECT_TRUE(Of(0).empty());
}

TEST_P(Cycles, CompareReadGivesOneBitPerSocketUnderTheMask)
{
    rig->rec[0].answers = {0x00AD, 0x00AD};
    rig->rec[2].answers = {0x01AD, 0x01AD};   // differs in the high byte only
    rig->rec[3].answers = {0x00AC, 0x00AC};
    // Socket 2 differs in the high byte and socket 3 in the low byte, which gives bits 2 and 3:
    // 0x0C. Socket 1 is off and adds nothing. With the mask 0xFF00 below, the high byte no longer
    // counts and only 0x08 is left.
    EXPECT_EQ(api()->CompareRead(0x00AD), 0x0Cu);
    EXPECT_EQ(api()->DutDataGet(0), 0x00ADu);
    EXPECT_EQ(api()->DutDataGet(2), 0x01ADu);
    EXPECT_EQ(api()->DutDataGet(3), 0x00ACu);
    rig->CompareMask(0xFF00);
    EXPECT_EQ(api()->CompareRead(0x00AD), 0x08u);
}

TEST_P(Cycles, PerSocketCompareUsesTheLanes)
{
    for (unsigned s = 0; s < 4; s++) {
        rig->rec[s].answers = {static_cast<uint16_t>(0x10 + s)};
        // Sockets 0 to 2 answer what their lane expects. Socket 3 answers 0x13 against 0x99 in its
        // lane, so only bit 3 may be set.
        BusWrite16(api()->LaneRegAddr(s), static_cast<uint16_t>(s == 3 ? 0x99 : 0x10 + s));
    }
    // The mode register is read and written back, so the other mode bits keep their values.
    BusWrite16(api()->NandModeRegAddr(), BusRead16(api()->NandModeRegAddr()) | NAND_MODE_PER_SKT_CMP);
    EXPECT_EQ(api()->CompareRead(0x10), 0x08u);
}

// Allowance 2; socket 1 differs by one bit in elements 3, 5 and 9, and in
// 10 and 12, which are no longer counted; socket 2 by two bits: forgiven.
TEST_P(Cycles, CountingCompareRecordsWhereTheAllowanceWasExceeded)
{
    // Socket index 1 is off in the default rig, and this test needs its mismatches.
    Make(false, {1, 2, 3, 4});
    std::vector<uint8_t> exp(16);
    for (unsigned i = 0; i < 16; i++)
        exp[i] = static_cast<uint8_t>(0x40 + i);
    for (unsigned s = 0; s < 4; s++)
        for (unsigned i = 0; i < 16; i++)
            rig->rec[s].answers.push_back(exp[i]);
    for (unsigned i : {3u, 5u, 9u, 10u, 12u})
        rig->rec[1].answers[i] ^= 0x01;
    // Flips bits 7 and 0 of a single element, which stays within the allowance of 2, so socket 2
    // gets neither a result bit nor a record.
    rig->rec[2].answers[7] ^= 0x81;
    uint32_t r[4] = {0, 0, 0, 0};
    EXPECT_EQ(api()->DataCompareBuff8(exp.data(), 16, 2, r), 0x02u);
    // The low part holds the element at which the allowance was exceeded and the top byte the
    // count reached there. Elements 3 and 5 are allowed; the third mismatch, at 9, exceeds the
    // allowance, giving 0x03000009.
    EXPECT_EQ(r[1], 9u | (3u << 24));
    EXPECT_EQ(r[0], 0u);
    EXPECT_EQ(r[2], 0u);
}

TEST_P(Cycles, SixteenBitCompareReadsBusOrder)
{
    const uint8_t bytes[4] = {0xAB, 0xCD, 0x12, 0x34};
    rig->rec[0].answers = {0xABCD, 0x1234};
    rig->rec[2].answers = {0xABCD, 0x1235};
    rig->rec[3].answers = {0xABCD, 0x1234};
    uint32_t r[4] = {0, 0, 0, 0};
    EXPECT_EQ(api()->DataCompareBuff16(reinterpret_cast<const uint16_t*>(bytes), 2, 0, r), 0x04u);
    // Nothing is allowed here, so the first mismatch is recorded: count 1 at element 1, where
    // elements are counted in words, not bytes.
    EXPECT_EQ(r[2], 1u | (1u << 24));
}

TEST_P(Cycles, LegacyDataPinAccessIsNoNandCycle)
{
    // Outside legacy mode the call does nothing at all.
    api()->SetDataPins(0xFFFF, true);
    EXPECT_TRUE(Of(0).empty());
    // Replaces the rig by one in legacy mode. The access counter starts anew with it, so the 2
    // expected at the end are the two calls below.
    Make(true, {1, 2, 3, 4});
    api()->CommandCycle(0x90);
    api()->SetDataPins(0xFFFF, true);
    api()->SetDataPins(0, false);
    EXPECT_EQ(Of(0), (std::vector<std::string>{"C90"}));
    EXPECT_EQ(rig->Fpga().Counters().data_pin_accesses, 2u);
}

INSTANTIATE_TEST_SUITE_P(Classes, Cycles,
                         ::testing::Values(FpgaConfig::Standard(), FpgaConfig::Tsop16(), FpgaConfig::Accelerated(6),
                                           FpgaConfig::NandZB(2)),
                         [](const ::testing::TestParamInfo<FpgaConfig>& i) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so class names with a space or a hyphen need a replacement.
                             std::string n = sim::FpgaClassName(i.param.Class());
                             return n == "Nandx16 TSOP" ? std::string("Tsop16")
                                    : n == "Nand-ZB"    ? std::string("NandZB")
                                                        : n;
                         });

// ---------------------------------------------------------------------------
// The state machine

// Each socket programs its own device block (different rows per socket).
const uint32_t kBlocks[4] = {5, 100, 2000, 4095};

// Block 5, page 1 is row 5 * 64 + 1 = 321. Blocks 2000 and 4095 give rows above 65535, so the
// third row byte is used too.
uint32_t Row(unsigned s, uint32_t page) { return kBlocks[s] * kPagesPerBlock + page; }

// Fixture with real simulated parts, the page buffers as data source and a compare mask of 0. An
// address set and a page buffer are chosen by the same flag in Address, Program and Compare.
class StateMachine : public ::testing::TestWithParam<FpgaConfig> {
protected:
    StateMachine() : rig(GetParam()) {}
    void SetUp() override
    {
        rig.Init();
        rig.SetUpDevice();
        // Set-up ends with a cleared state machine before the switch mask routes the page buffers,
        // so no old status or compare result can enter the first operation.
        rig.api->SM_Clear();
        rig.api->SM_SetSwitchMask(2, 1);
        rig.CompareMask(0);
    }
    void Address(uint32_t page, bool set)
    {
        uint32_t rows[4], words[5];
        for (unsigned s = 0; s < 4; s++)
            rows[s] = Row(s, page);
        AddrWords(rows, words);
        rig.api->SM_SetNandAddr(words, set);
    }
    // Pages first..first+n-1 with the double-buffered loop; returns the
    // result collected for each page.
    std::vector<uint32_t> Program(uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> results;
        for (uint32_t i = 0; i < n; i++) {
            // Even steps use the first buffer and address set, odd steps the second. The next page
            // can then be prepared while the previous one is still being programmed from the other
            // buffer.
            bool buf = (i & 1) != 0;
            std::vector<uint8_t> data = PatternPage(first + i);
            Address(first + i, buf);
            // For three pages the order is: fill 0, start 0, fill 1, collect 0, start 1, fill 2,
            // collect 1, start 2, collect 2. Filling comes before collecting, so the copy overlaps
            // the running program; collecting comes before the start, because the state machine
            // must be free.
            rig.api->CopyData2BRAM(data.data(), buf, kPageBytes);
            if (i > 0)
                results.push_back(rig.api->SM_ProgData_GetResult());
            rig.api->SM_DataWriteBuff8(kPageWords, buf);
        }
        // The last page has no successor to collect its result. This happens unconditionally, so n
        // must be at least 1.
        results.push_back(rig.api->SM_ProgData_GetResult());
        return results;
    }
    std::vector<uint8_t> Peek(unsigned s, uint32_t page)
    {
        std::vector<uint8_t> out(kPageBytes);
        rig.chips[s]->PeekPage(kBlocks[s], page, out.data());
        return out;
    }
    // Compares the parts with PatternPage(page), whatever they hold. In the result, bits 0 to 3
    // are the sockets' mismatches and bits 4 to 7 their time-outs.
    uint32_t Compare(uint32_t page, bool buf)
    {
        std::vector<uint8_t> data = PatternPage(page);
        Address(page, buf);
        rig.api->CopyData2BRAM(data.data(), buf, kPageBytes);
        rig.api->SM_DataCompareBuff8(kPageWords, buf, true);
        return rig.api->SM_VerData_GetResult();
    }
    FpgaRig rig;
};

TEST_P(StateMachine, ProgramsEachSocketAtItsOwnRowOneCopyPerSocket)
{
    EXPECT_EQ(Program(1, 3), (std::vector<uint32_t>{0, 0, 0}));
    for (unsigned s = 0; s < 4; s++)
        for (uint32_t p = 1; p <= 3; p++)
            EXPECT_EQ(Peek(s, p), PatternPage(p)) << "socket index " << s << " page " << p;
    const sim::FpgaCounters& c = rig.Fpga().Counters();
    EXPECT_EQ(c.sm_programs, 3u);
    // Three programs to four sockets make 12 page transfers, 12 * 2112 = 25344 bytes in all.
    EXPECT_EQ(c.sm_block_transfers, 12u);
    EXPECT_EQ(c.sm_bytes_to_chips, 12u * kPageBytes);
    EXPECT_TRUE(rig.Fpga().Errors().empty()) << rig.Fpga().Errors()[0];
}

// After the program, sockets 1, 2 and 3 hold 1, 3 and 20 differing bits;
// the counts saturate at 15. Socket 1's bit is in a high byte, the others'
// in low bytes, so the mask 0xFF00 forgives socket 1 only.
TEST_P(StateMachine, CompareGivesMismatchBitsAndBitErrorsPerSocket)
{
    Program(7, 1);
    std::vector<uint8_t> p = PatternPage(7);
    std::vector<uint8_t> d1 = p, d2 = p, d3 = p;
    // Even offsets are the high byte of a bus word and odd offsets the low byte. Offset 100 is
    // therefore covered by the mask 0xFF00, while 201 and the odd offsets used for socket 3 are
    // not.
    d1[100] ^= 0x10;
    d2[201] ^= 0x07;
    for (unsigned i = 0; i < 20; i++)
        d3[2 * i + 1] ^= 0x01;
    // RestorePage changes the part's contents without a bus cycle, so the differences exist only
    // in the parts and not in the page buffers.
    rig.chips[1]->RestorePage(kBlocks[1], 7, d1.data(), 1);
    rig.chips[2]->RestorePage(kBlocks[2], 7, d2.data(), 1);
    rig.chips[3]->RestorePage(kBlocks[3], 7, d3.data(), 1);

    EXPECT_EQ(Compare(7, false), 0x0Eu);
    // Four bits per socket, socket 0 lowest: 0, 1, 3 and 20 saturated to 15 read as 0xF310.
    EXPECT_EQ(rig.api->SM_BitErrorsGet(), 0xF310u);
    rig.CompareMask(0xFF00);
    EXPECT_EQ(Compare(7, true), 0x0Cu);
    // The mask applies to the counts as well as to the mismatch bits: socket 1's single error is
    // gone from both.
    EXPECT_EQ(rig.api->SM_BitErrorsGet(), 0xF300u);
    rig.api->SM_Clear();
    EXPECT_EQ(rig.api->SM_BitErrorsGet(), 0u);
    EXPECT_TRUE(rig.Fpga().Errors().empty()) << rig.Fpga().Errors()[0];
}

// A failing program status on page 2 of socket 2 shows up in the result
// collected while page 3 is prepared, as that socket's time-out bit.
TEST_P(StateMachine, ProgramFailureIsCollectedOnePageLate)
{
    sim::NandFaults f;
    f.program_fail.push_back(sim::NandFaults::ProgramFail{kBlocks[2], 2, 0});
    rig.chips[2]->SetFaults(f);
    // The third entry belongs to page 2. Socket index 2 sets its failure bit 0x04 and its time-out
    // bit 0x40. Page 3 comes back as 0 because the failure is tied to page 2 alone.
    EXPECT_EQ(Program(0, 4), (std::vector<uint32_t>{0, 0, 0x44, 0}));
    EXPECT_TRUE(Contains(dbgcon::Contents(), "ProgData_GetResult: DUT timeout, mask 0x4\n"));
    EXPECT_EQ(Peek(0, 3), PatternPage(3));
    // The failure of page 2 doesn't stop the loop: page 3 still reaches the failing socket.
    EXPECT_EQ(Peek(2, 3), PatternPage(3));
}

TEST_P(StateMachine, InterleavedVerifyMismatchIsAProgramFailure)
{
    sim::NandFaults f;
    // The two flipped bits are tied to block 4095, page 4, so the part holds something else than
    // it was sent although its program status is good.
    f.bit_flips.push_back(sim::NandFaults::BitFlips{kBlocks[3], 4, 2, sim::NandFaults::Area::Main});
    rig.chips[3]->SetFaults(f);
    rig.api->SM_SetInterleavedVerify(true);
    // Only the mismatch bit of socket index 3 is set, with no time-out bit 0x80. Its two bit
    // errors are in the highest digit of 0x2000.
    EXPECT_EQ(Program(4, 1), (std::vector<uint32_t>{0x08}));
    EXPECT_EQ(rig.api->SM_BitErrorsGet(), 0x2000u);
    rig.api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(Program(5, 1), (std::vector<uint32_t>{0}));
}

TEST_P(StateMachine, TimedOutSocketsComeBackWithTheirTimeoutBits)
{
    rig.Fpga().InjectSmTimeout(0x05);
    // Sockets 0 and 2, mask 0x05, are reported in both halves of the result: 0x05 as failed and
    // 0x50 as timed out.
    EXPECT_EQ(Program(0, 1), (std::vector<uint32_t>{0x55}));
    // The reset was pulsed: the status is clear again.
    EXPECT_EQ(rig.Fpga().SmReg(SM_CTRL_REG) & SM_CTRL_STATUS_MASK, 0u);
    rig.Fpga().InjectSmTimeout(0);
    EXPECT_EQ(Program(1, 1), (std::vector<uint32_t>{0}));
}

TEST_P(StateMachine, HungStateMachineFailsTheWholeOperation)
{
    rig.Fpga().InjectSmHang(true);
    // When the state machine never finishes, there is no telling which socket is at fault, so all
    // four are reported as failed and timed out.
    EXPECT_EQ(Compare(0, false), 0xFFu);
    EXPECT_TRUE(Contains(dbgcon::Contents(), "VerData_GetResult: SM timeout\n"));
    rig.Fpga().InjectSmHang(false);
}

TEST_P(StateMachine, InvalidCompareQueueIsRefused)
{
    // Injected after SetUp, whose SM_Clear checks that the compare queue reads back empty and
    // would otherwise stop the test earlier. Bit 8 lies outside the eight bits a result can have.
    rig.Fpga().InjectStuckBits(SM_COMP_Q_REG, 0x100, 0);
    try {
        Compare(0, false);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    // The erased parts differ from the page on every socket: 0x0F besides the stuck bit.
    EXPECT_TRUE(Contains(dbgcon::Contents(), "VerData_GetResult: SM_COMP_Q_REG return 0x10F\n"));
}

// Breaking the alternating-buffer rule is a model error: the state machine
// may still be reading that buffer and that address set.
TEST_P(StateMachine, WritingTheBufferInUseIsFlagged)
{
    std::vector<uint8_t> data = PatternPage(0);
    Address(0, false);
    rig.api->CopyData2BRAM(data.data(), false, kPageBytes);
    rig.api->SM_DataWriteBuff8(kPageWords, false);
    rig.api->CopyData2BRAM(data.data(), true, kPageBytes);   // the other buffer: fine
    EXPECT_TRUE(rig.Fpga().Errors().empty());
    rig.api->CopyData2BRAM(data.data(), false, kPageBytes);
    Address(1, false);
    rig.api->SM_DataWriteBuff8(kPageWords, true);
    // One for the buffer, one per address word, one for the start.
    const std::vector<std::string>& e = rig.Fpga().Errors();
    // The refilled buffer counts once however many words are copied, then five address words, then
    // the start: 1 + 5 + 1 = 7.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_TRUE(Contains(e[0], "while the state machine's page program uses it")) << e[0];
    EXPECT_TRUE(Contains(e[1], "address set written")) << e[1];
    EXPECT_TRUE(Contains(e[6], "start")) << e[6];
    // Collecting the result ends the use of the bus. The command cycle after it must add nothing,
    // and since e refers to the live list, a new error would be seen.
    rig.api->SM_ProgData_GetResult();
    rig.api->CommandCycle(0x70);   // the result is collected: the bus is free
    EXPECT_EQ(e.size(), 7u);
}

TEST_P(StateMachine, CpuCycleWhileTheStateMachineRunsIsFlagged)
{
    std::vector<uint8_t> data = PatternPage(0);
    Address(0, false);
    rig.api->CopyData2BRAM(data.data(), false, kPageBytes);
    rig.api->SM_DataWriteBuff8(kPageWords, false);
    // The same command is accepted once the result has been collected. Here the program is still
    // running and owns the bus.
    rig.api->CommandCycle(0x70);
    ASSERT_EQ(rig.Fpga().Errors().size(), 1u);
    EXPECT_TRUE(Contains(rig.Fpga().Errors()[0], "CPU command cycle on the NAND bus"));
}

// Covers the revisions on both sides of the limits for the second page buffer and the busy delay,
// and the Nand-ZB engine. The revision is part of the name because GoogleTest needs unique names
// and three cases share a class.
INSTANTIATE_TEST_SUITE_P(Classes, StateMachine,
                         ::testing::Values(FpgaConfig::Accelerated(3, 0xF110), FpgaConfig::Accelerated(4, 0xF110),
                                           FpgaConfig::Accelerated(6), FpgaConfig::NandZB(2)),
                         [](const ::testing::TestParamInfo<FpgaConfig>& i) {
                             return (i.param.Class() == sim::FpgaClass::NandZB ? std::string("NandZB")
                                                                                : std::string("Accelerated")) +
                                    "Rev" + std::to_string(i.param.Revision());
                         });

// Stuck status and result bits fail the state machine's reset checks, and
// registers that do not take their values fail the set-up checks.
struct ResetCase {
    const char* name;
    uint32_t off;
    // Bits that read as 1 whatever is written to the register.
    uint32_t ones;
    int step;   // 0 SM_Clear, 1 SetFPGADefaults, 2 SM_InitNandParameters
    const char* text;
};

class ResetChecks : public ::testing::TestWithParam<ResetCase> {};
// Cases print as their names, so test names stay short and stable.
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ResetChecks, RaiseTheirTexts)
{
    const ResetCase& c = GetParam();
    FpgaRig rig(FpgaConfig::NandZB());
    rig.Init();
    // Injected only after Init, so that the initialisation succeeds and the fault is met by the
    // single call under test.
    rig.Fpga().InjectStuckBits(c.off, c.ones, 0);
    NAND_API_PARMS p = {kPageWords, 5, 16, 0, true, 0};
    try {
        if (c.step == 0)
            rig.api->SM_Clear();
        else if (c.step == 1)
            rig.api->SetFPGADefaults();
        else
            rig.api->SM_InitNandParameters(&p);
        FAIL() << "passed";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, c.text);
    }
}

// The stuck bits are ones the correct value leaves clear. For example, the mode for these
// parameters is 0x415, where 0x20 is not set, and the count 1056 is 0x420, which would read back
// as 0x10420.
INSTANTIATE_TEST_SUITE_P(
    Checks, ResetChecks,
    ::testing::Values(ResetCase{"Busy", SM_CTRL_REG, SM_CTRL_BUSY, 0, "Clear: SM busy fail"},
                      ResetCase{"Status", SM_CTRL_REG, 0x20, 0, "Clear: SM reset failed"},
                      ResetCase{"CompareQueue", SM_COMP_Q_REG, 0x1, 0, "Clear: Compare result reset failed"},
                      ResetCase{"BitErrors", SM_BITERR_REG, 0x100, 0, "Clear: BitError result reset failed"},
                      ResetCase{"Routing", SM_PIN_ROUTE_REG, 0x00400000, 1, "SetFPGADefaults: Register reset fail"},
                      ResetCase{"ModeReadBack", SM_MODE_REG, 0x20, 2, "SM_COUNT_REG verify fail"},
                      ResetCase{"CountReadBack", SM_COUNT_REG, 0x10000, 2, "m_SM_START_ADDR_REG verify fail"}),
    [](const ::testing::TestParamInfo<ResetCase>& i) { return std::string(i.param.name); });

TEST(StateMachineSetUp, ParametersReachTheRegisters)
{
    FpgaRig rig(FpgaConfig::Accelerated(6));
    rig.Init();
    NAND_API_PARMS p = {kPageWords, 5, 16, 3, true, 25};
    rig.api->SM_InitNandParameters(&p);
    // 5 address bytes, two-byte read 0x10, x16 0x400, wait states 3 << 12.
    EXPECT_EQ(rig.Fpga().SmReg(SM_MODE_REG), 0x3415u);
    EXPECT_EQ(rig.Fpga().SmReg(SM_COUNT_REG), kPageWords);
    // The delay is programmed in counts, 48 for each unit of the parameter: 25 becomes 1200.
    EXPECT_EQ(rig.Fpga().SmReg(SM_BUSYWAIT_REG), 25u * 48);
    EXPECT_TRUE(Contains(dbgcon::Contents(),
                         "NandAPI params: PageSize=1056\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"));
    // Only a width the driver knows is taken; 12 is neither 8 nor 16 and is refused with a
    // HostError.
    p.DataWidth = 12;
    try {
        rig.api->SM_InitNandParameters(&p);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.text, "unsupported data width");
    }
}

TEST(StateMachineSetUp, BusyDelayNeedsRevision6)
{
    FpgaRig rig(FpgaConfig::NandZB());
    rig.Init();
    NAND_API_PARMS p = {kPageWords, 5, 16, 0, true, 7};
    // An unsupported delay is no error: the call succeeds, the register stays 0 and a warning
    // naming the value goes to the debug console.
    rig.api->SM_InitNandParameters(&p);
    EXPECT_EQ(rig.Fpga().SmReg(SM_BUSYWAIT_REG), 0u);
    EXPECT_TRUE(Contains(dbgcon::Contents(),
                         "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #7!!!!!\n"));
}

// 2110 bytes are 528 words; the last word's two missing bytes are filled,
// not read from past the end of the source.
TEST(StateMachineSetUp, CopyData2BramCopiesWholeWords)
{
    FpgaRig rig(FpgaConfig::Accelerated(6));
    rig.Init();
    // The source has 2112 bytes, two more than are copied. If the copy read too far, the last word
    // would end in 0xB5BC, the pattern at offsets 2110 and 2111, and not in 0xFFFF.
    std::vector<uint8_t> src = PatternPage(3);
    bus_addr_t end = rig.api->CopyData2BRAM(src.data(), false, 2110);
    // The return value is the address just behind the last word written: 528 * 4 = 2112 bytes on,
    // although 2110 were asked for.
    EXPECT_EQ(end, sim::kFpgaBase + FPGA_BRAM_OFF + 528 * 4);
    EXPECT_EQ(BusRead32(sim::kFpgaBase + FPGA_BRAM_OFF), (uint32_t(src[0]) << 24) | (src[1] << 16) | (src[2] << 8) | src[3]);
    EXPECT_EQ(BusRead32(end - 4), (uint32_t(src[2108]) << 24) | (src[2109] << 16) | 0xFFFFu);
    // A length of 0 is valid and returns the start of the second buffer.
    EXPECT_EQ(rig.api->CopyData2BRAM(src.data(), true, 0), sim::kFpgaBase + FPGA_BRAM3_OFF);
    try {
        rig.api->CopyData2BRAM(src.data(), true, FPGA_BRAM_BYTES + 1);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 39u);
    }
}

TEST(StateMachineSetUp, StuckBoardTimerDoesNotHangTheReset)
{
    FpgaRig rig(FpgaConfig::NandZB());
    rig.Init();
    // With step 0 the timer returns the same value on every read. The reset pulse is timed with
    // it, so the driver must give up with a message instead of waiting for ever.
    rig.board.Timer().SetStep(0);
    rig.api->SM_Clear();
    EXPECT_TRUE(Contains(dbgcon::Contents(), "NandAPI: board timer does not advance\n"));
    rig.board.Timer().SetStep(1);
    // 0xFFFF is the largest 16-bit value, so the count wraps during the wait. Two reads must still
    // do, which a test for a larger value than the first would not achieve.
    rig.board.Timer().Set(0xFFFF);
    uint64_t reads = rig.board.Timer().Reads();
    rig.api->SM_Clear();
    EXPECT_EQ(rig.board.Timer().Reads() - reads, 2u);
}

}  // namespace
