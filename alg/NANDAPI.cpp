/*
 * Drives NAND parts in up to four sockets by two routes: bus cycles the CPU issues on the gang
 * port, and an FPGA state machine that programs or compares a page held in block RAM. Initialize
 * resolves the register addresses and the FPGA class that later branches test; InitPins then sets
 * the ALE and CLE masks and the pin mask. A state-machine page needs SM_InitNandParameters,
 * SM_SetSwitchMask, SM_SetNandAddr and CopyData2BRAM before a start call, then a GetResult poll.
 * On the Zip-Burst FPGA, the SD_ and ZB_ methods fill the stream RAM and start operations from it.
 */
#include "NANDAPI.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "AlgorithmTypes.h"
#include "FpgaRegs.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

static const char* const kFile = "NANDAPI.cpp";

// The register test's patterns live in writable storage: every test adds
// 1000 to each of them, so the next test (the next Initialize) runs with
// other values.
static uint16_t s_reg_test_patterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                           0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// FPGATest_BRAM repeats these eight words through a work buffer and changes the buffer alone, so
// unlike the register patterns above, each run starts from the same values.
static const uint32_t kBramTestPatterns[8] = {0x12345678u, 0x00000000u, 0xFFFFFFFFu, 0x55555555u,
                                              0xAAAAAAAAu, 0x55AA55AAu, 0x00FF00FFu, 0xFF00FF00u};

// Poll limits of the result and stream waits.
static const uint32_t kProgResultPolls = 1000000;
// The limits count register reads, not time, so the real time-out depends on how long one bus read
// takes.
static const uint32_t kVerResultPolls = 100000;
// Used by SD_MassStorageWaitDone, which reports an error if the engine is still busy when the
// polls run out.
static const uint32_t kStreamPolls = 750000;
// A board timer that does not move must not hang the state-machine reset.
static const uint32_t kTimerPollLimit = 1000000;

// ---------------------------------------------------------------------------
// Bytes in bus order (the block RAM holds what the PowerPC stores there: the
// most significant byte of a word at the lowest address).

static inline uint32_t GetBe32(const uint8_t* p)
{
    // Each byte is widened before its shift: a plain uint8_t would promote to signed int, where
    // 0x80 << 24 does not fit. The bytes 12 34 56 78 give 0x12345678 whatever the host's byte
    // order.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Inverse of GetBe32. Storing single bytes means p needs no alignment and the layout does not
// follow the host's byte order.
static inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// k counts 16-bit words, not bytes: k = 3 takes p[6] as the high half and p[7] as the low half.
static inline uint16_t GetBusWord(const uint8_t* p, uint32_t k)
{
    return static_cast<uint16_t>((p[2 * k] << 8) | p[2 * k + 1]);
}

// Clears the lowest set bit in each pass, so the loop runs once per set bit: 0x2C becomes 0x28,
// 0x20, 0, and the result is 3.
static inline unsigned BitCount(uint32_t v)
{
    unsigned n = 0;
    while (v) {
        v &= v - 1;
        n++;
    }
    return n;
}

// One read and one write. The clear mask is applied first, so a bit given in both masks ends up
// set; bits in neither mask are written back as they were read.
static inline void Modify16(bus_addr_t a, uint16_t clear, uint16_t set)
{
    BusWrite16(a, static_cast<uint16_t>((BusRead16(a) & ~clear) | set));
}

// Also used on registers that hold start bits. That works because the start bits of SM_CTRL_REG
// and the LOAD bit of ZB_CTRL_REG read as 0, so writing the rest back does not start an operation
// again.
static inline void Modify32(bus_addr_t a, uint32_t clear, uint32_t set)
{
    BusWrite32(a, (BusRead32(a) & ~clear) | set);
}

// A block-RAM window: plain memory when the bus hands it out, else bus
// cycles; words are big-endian either way.
namespace {
// The access path is chosen once, at construction: a null from Memory() sends each word through
// the bus instead. Indices count 32-bit words, while Memory() takes bytes, hence words * 4. The
// caller keeps j below the word count it gave.
class BramWindow {
public:
    BramWindow(bus_addr_t addr, uint32_t words) : m_addr(addr), m_mem(TheBus().Memory(addr, words * 4)) {}
    void Put(uint32_t j, uint32_t v)
    {
        if (m_mem)
            PutBe32(m_mem + 4 * j, v);
        else
            BusWrite32(m_addr + 4 * j, v);
    }
    uint32_t Get(uint32_t j) const { return m_mem ? GetBe32(m_mem + 4 * j) : BusRead32(m_addr + 4 * j); }

private:
    bus_addr_t m_addr;
    uint8_t* m_mem;
};
}  // namespace

// Turns an FPGA pin number into its bit of the pin register: 187 gives 1 << 27 = 0x08000000. Pins
// outside 160..191 give 0, which InitPins takes as an unsupported ALE or CLE pin when there is no
// accelerated FPGA.
uint32_t GetAdxRegValue(uint32_t pin)
{
    if (pin >= FPGA_PIN_FIRST && pin <= FPGA_PIN_LAST)
        return 1u << (pin - FPGA_PIN_FIRST);
    return 0;
}

// ---------------------------------------------------------------------------
// Creation

NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    // The object is built inside LM_Phapi's aligned buffer pool, so it has to be released through
    // DeleteObj; a plain delete would hand pool memory to the heap. When the pool gives no buffer,
    // the caller gets 0.
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(NANDHardwareAPI));
    if (mem == 0)
        return 0;
    return new (mem) NANDHardwareAPI();
}

// Placement new has no matching delete, so the destructor is called by hand. It restores the
// hardware and still needs the members, so it has to run before the memory goes back to the pool.
void NANDHardwareAPI::DeleteObj()
{
    this->~NANDHardwareAPI();
    theLM_Phapi.AlignedBufFree(this);
}

// Pool memory is not cleared: every member is set here.
NANDHardwareAPI::NANDHardwareAPI()
    : m_single_skt_p(0),
      m_gang_skt_p(0),
      m_gang_cmp_p(0),
      m_pin_ctrl_p(0),
      m_strobe_p(0),
      m_nand_mode_p(0),
      m_route_p(0),
      m_cfg8_p(0),
      m_cfg9_p(0),
      m_fpga_ctrl_b_p(0),
      m_SM_CTRL_REG(0),
      m_SM_MODE_REG(0),
      m_SM_COUNT_REG(0),
      m_SM_COMP_Q_REG(0),
      m_SM_DATA_MASK_REG(0),
      m_SM_PIN_MASK_REG(0),
      m_SM_PIN_FLAGS_REG(0),
      m_SM_PIN_ROUTE_REG(0),
      m_SM_BITERR_REG(0),
      m_SM_EXT_PIN_REG(0),
      m_SM_BUSYWAIT_REG(0),
      m_SM_START_ADDR_REG(0),
      m_ZB_BRAM_ADDR_REG(0),
      m_FPGA_BRAM_p(0),
      m_FPGA_BRAM2_p(0),
      m_FPGA_BRAM3_p(0),
      m_ZB_CTRL_REG(0),
      m_ZB_STREAM_COUNT_A_REG(0),
      m_ZB_STREAM_COUNT_B_REG(0),
      m_ZB_STREAM_RAM_p(0),
      m_board_timer_p(0),
      m_bram_half_size(0),
      m_data_mask(0),
      m_sm_pin_mask(0),
      m_sm_pin_flags(0),
      m_ale_mask(0),
      m_cle_mask(0),
      m_bram2_offset(0),
      m_flashapi_p(0),
      m_pin_ce(static_cast<PIN_NAME_E>(0)),
      m_pin_we(static_cast<PIN_NAME_E>(0)),
      m_pin_oe(static_cast<PIN_NAME_E>(0)),
      m_pin_ale(static_cast<PIN_NAME_E>(0)),
      m_pin_cle(static_cast<PIN_NAME_E>(0)),
      m_FPGA_version(12),
      m_FPGA_revision(0),
      m_ZB_revision(0),
      m_data_width(8),
      m_legacy_pins(false),
      m_accelerated(false),
      m_interleaved_verify(false),
      m_regs_valid(false)
{
    for (int s = 0; s < 4; s++) {
        m_lane_p[s] = 0;
        m_dut_data_p[s] = 0;
    }
}

// RestoreHWDefaults can end in Fail. A destructor is noexcept by default, and an exception leaving
// it would then terminate the program, hence noexcept(false).
NANDHardwareAPI::~NANDHardwareAPI() noexcept(false) { RestoreHWDefaults(); }

const uint16_t* NANDHardwareAPI::FPGARegisterTestPatterns() { return s_reg_test_patterns; }

// Until Initialize has stored the API pointer there is nobody to raise the error, so the message
// goes to the debug console and the call returns. Callers therefore leave their own function after
// a failure. Some pass a null text, which must not reach %s.
void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint32_t line, const char* file, const char* text)
{
    if (m_flashapi_p)
        m_flashapi_p->ExceptionThrow(code, line, file, text);
    else
        dbgprintf("Error at %s line %u: %s\n", file ? file : "", static_cast<unsigned>(line), text ? text : "");
}

void NANDHardwareAPI::Fail(uint32_t code, uint32_t line, const char* text) { ExceptionThrow(code, line, kFile, text); }

// Looks up a board register by its id. Needs m_flashapi_p, so it can be used only after Initialize
// has stored a non-null pointer.
bus_addr_t NANDHardwareAPI::HostReg(uint32_t id)
{
    bus_addr_t a = BusAddrOf(m_flashapi_p->HwRegisterPtrGet(id));
    if (a == 0) {
        // A register the board does not have would send every access to
        // address 0.
        char text[64];
        snprintf(text, sizeof(text), "NandAPI: host register %u missing", static_cast<unsigned>(id));
        Fail(EXC_INTERNAL, __LINE__, text);
    }
    return a;
}

// ---------------------------------------------------------------------------
// Set-up

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy_pins)
{
    // Stored before anything else because HostReg and Fail both work through this pointer. With a
    // null api the function returns 1 before any register is touched, and on a new object
    // m_regs_valid stays false, so the destructor leaves the hardware alone.
    m_flashapi_p = api;
    m_legacy_pins = legacy_pins;
    if (api == 0)
        return 1;

    m_single_skt_p = BusAddrOf(api->SingleSktBaseAddrGet());
    m_gang_skt_p = BusAddrOf(api->GangSktBaseAddrGet());
    m_gang_cmp_p = BusAddrOf(api->GangSktCmpAddrGet());
    // These three ports come from getters of their own rather than from HostReg, so their null
    // check has to be made here.
    if (m_single_skt_p == 0 || m_gang_skt_p == 0 || m_gang_cmp_p == 0) {
        Fail(EXC_INTERNAL, __LINE__, "NandAPI: host socket port missing");
        return 1;
    }
    m_pin_ctrl_p = HostReg(HW_REG_PIN_CTRL);
    // Relies on the four lane ids being consecutive, as the next loop does for the DUT data ids.
    for (uint32_t s = 0; s < 4; s++)
        m_lane_p[s] = HostReg(HW_REG_SKT_LANE0 + s);
    for (uint32_t s = 0; s < 4; s++)
        m_dut_data_p[s] = HostReg(HW_REG_DUT_DATA0 + s);
    m_strobe_p = HostReg(HW_REG_STROBE);
    m_nand_mode_p = HostReg(HW_REG_NAND_MODE);
    m_route_p = HostReg(HW_REG_OSC_FREQ);
    m_cfg8_p = HostReg(HW_REG_CFG_8);
    m_cfg9_p = HostReg(HW_REG_CFG_9);
    m_fpga_ctrl_b_p = HostReg(HW_REG_FPGA_CTRL_B);

    // Dropping the low 16 bits gives the start of the 64 KB page: a pin register at 0x12340010
    // gives b = 0x12340000 and puts SM_CTRL_REG at 0x12340080.
    bus_addr_t b = m_pin_ctrl_p & 0xFFFF0000u;
    m_SM_CTRL_REG = b + SM_CTRL_REG;
    m_SM_MODE_REG = b + SM_MODE_REG;
    m_SM_COUNT_REG = b + SM_COUNT_REG;
    m_SM_COMP_Q_REG = b + SM_COMP_Q_REG;
    m_SM_DATA_MASK_REG = b + SM_DATA_MASK_REG;
    m_SM_PIN_MASK_REG = b + SM_PIN_MASK_REG;
    m_SM_PIN_FLAGS_REG = b + SM_PIN_FLAGS_REG;
    m_SM_PIN_ROUTE_REG = b + SM_PIN_ROUTE_REG;
    m_SM_BITERR_REG = b + SM_BITERR_REG;
    m_SM_EXT_PIN_REG = b + SM_EXT_PIN_REG;
    m_SM_BUSYWAIT_REG = b + SM_BUSYWAIT_REG;
    m_SM_START_ADDR_REG = b + SM_START_ADDR_REG;
    m_ZB_BRAM_ADDR_REG = b + ZB_BRAM_ADDR_REG;
    // Layout of the FPGAs without Zip-Burst. The Zip-Burst branch below replaces the two page
    // buffers, while the address RAM keeps this offset on both.
    m_FPGA_BRAM_p = b + FPGA_BRAM_OFF;
    m_FPGA_BRAM2_p = b + FPGA_BRAM2_OFF;
    m_FPGA_BRAM3_p = b + FPGA_BRAM3_OFF;
    m_ZB_CTRL_REG = ZB_CTRL_REG;
    m_ZB_STREAM_COUNT_A_REG = ZB_STREAM_COUNT_A_REG;
    m_ZB_STREAM_COUNT_B_REG = ZB_STREAM_COUNT_B_REG;
    m_ZB_STREAM_RAM_p = ZB_STREAM_RAM;
    m_board_timer_p = BOARD_TIMER_REG;
    // From here on RestoreHWDefaults touches the hardware, even when a version check below fails.
    // The flag must stay behind the last address assignment, or a restore could write to address
    // 0.
    m_regs_valid = true;

    // Version and class.
    uint32_t ver = BusRead32(HostReg(HW_REG_FPGA_VERSION));
    // A register value of 0x0500F110 splits into version 0xF110 and revision 5; bits 16-23 enter
    // neither number.
    m_FPGA_version = static_cast<uint16_t>(ver & FPGA_VERSION_MASK);
    m_FPGA_revision = static_cast<uint8_t>(ver >> FPGA_REVISION_SHIFT);
    m_ZB_revision = 0;
    m_accelerated = false;
    char text[160];
    snprintf(text, sizeof(text), "FPGA version (0x%X; revision %d)\n", m_FPGA_version, m_FPGA_revision);
    dbgprintf("%s", text);
    api->EvtLogPost(text);

    // A zero top digit marks the standard class: 0x000C is accepted, 0x0007 is refused.
    // m_accelerated stays false here, so the register test is skipped and RestoreHWDefaults leaves
    // the state machine alone.
    if ((m_FPGA_version & FPGA_VERSION_CLASS_MASK) == 0) {
        if (m_FPGA_version < FPGA_VERSION_STD_MIN) {
            snprintf(text, sizeof(text),
                     "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                     m_FPGA_version);
            api->EvtLogPost(text);
            Fail(EXC_SETUP, __LINE__, "wrong FPGA version");
            return 1;
        }
        snprintf(text, sizeof(text), "Using standard FPGA (0x%X)\n", m_FPGA_version);
        api->EvtLogPost(text);
    } else if (m_FPGA_version == FPGA_VERSION_TSOP16) {
        snprintf(text, sizeof(text), "Using Nandx16 TSOP FPGA (0x%X)\n", m_FPGA_version);
        api->EvtLogPost(text);
    } else if (m_FPGA_version == FPGA_VERSION_ACCEL_A || m_FPGA_version == FPGA_VERSION_ACCEL_B) {
        snprintf(text, sizeof(text), "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_FPGA_version,
                 m_FPGA_revision);
        api->EvtLogPost(text);
        m_accelerated = true;
        if (m_FPGA_revision < FPGA_ACCEL_REVISION_MIN) {
            snprintf(text, sizeof(text), "obsolete FPGA revision 0x%X", m_FPGA_revision);
            dbgprintf("%s\n", text);
            // Taken back before Fail: if that throws and the object is destroyed,
            // RestoreHWDefaults would otherwise operate the state machine of an FPGA that was just
            // refused.
            m_accelerated = false;
            Fail(EXC_ASSERT, __LINE__, text);
            return 1;
        }
    } else if (m_FPGA_version == FPGA_VERSION_ZB) {
        m_ZB_revision = m_FPGA_revision;
        // The revision now lives in m_ZB_revision. With 0 here, the comparisons with
        // FPGA_REVISION_BRAM3 and FPGA_REVISION_BUSYWAIT stay false on a Zip-Burst FPGA, and a
        // nonzero m_ZB_revision is what marks this class in the methods below.
        m_FPGA_revision = 0;
        snprintf(text, sizeof(text), "Using Nand-ZB FPGA (0x%X; revision %d)\n", m_FPGA_version, m_ZB_revision);
        api->EvtLogPost(text);
        m_accelerated = true;
        if (m_ZB_revision < FPGA_ZB_REVISION_MIN) {
            snprintf(text, sizeof(text), "obsolete FPGA revision 0x%X", m_ZB_revision);
            dbgprintf("%s\n", text);
            m_accelerated = false;
            Fail(EXC_ASSERT, __LINE__, text);
            return 1;
        }
        m_FPGA_BRAM_p = b + ZB_BRAM_OFF;
        m_FPGA_BRAM3_p = b + ZB_BRAM3_OFF;
        // 0x1A400 - 0x18000 = 0x2400, half of 0x4800. SmStartCount depends on it: it addresses the
        // second buffer through m_bram_half_size, while CopyData2BRAM writes through
        // m_FPGA_BRAM3_p, and both must mean the same place.
        if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != ZB_PAGE_RAM_SIZE / 2) {
            Fail(EXC_ASSERT, __LINE__,
                 "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == ZB_PAGE_RAM_SIZE/2");
            return 1;
        }
    }

    theLM_Phapi.SetFPGAAccessWS(-1);

    // The tests report through Fail, not through the return value.
    if (m_accelerated)
        FPGARegisterTest();
    return 0;
}

// Writes seven registers with different values before reading any of them back, so a write that
// lands in the wrong register is found as well as a stuck bit. The window of patterns moves by one
// for each w: w = 0 uses patterns 0 to 6, w = 3 uses 3 to 9.
void NANDHardwareAPI::FPGARegisterTest()
{
    dbgprintf("FPGARegisterTest\n");
    const bus_addr_t regs[7] = {m_gang_cmp_p, m_lane_p[0], m_lane_p[1], m_lane_p[2],
                                m_lane_p[3],  m_strobe_p,  m_cfg9_p};
    // The registers tested are the ones the driver works with, so their contents are kept here and
    // put back after the last round.
    uint16_t saved[7];
    for (int i = 0; i < 7; i++)
        saved[i] = BusRead16(regs[i]);

    // 0 means no mismatch; otherwise 1 plus the index in regs of the latest mismatch, so 6 stands
    // for the strobe register. Later mismatches overwrite earlier ones, and the rounds run to the
    // end either way.
    int code = 0;
    for (int round = 0; round < 1000; round++) {
        for (int w = 0; w < 4; w++) {
            for (int i = 0; i < 7; i++)
                BusWrite16(regs[i], s_reg_test_patterns[w + i]);
            for (int i = 0; i < 7; i++) {
                uint16_t mask = i == 6 ? 0x00FF : 0xFFFF;   // configuration register 9 holds 8 bits
                if ((BusRead16(regs[i]) ^ s_reg_test_patterns[w + i]) & mask)
                    code = i + 1;
            }
        }
        // Adding the same amount to all eleven keeps them different from one another. The sum
        // wraps at 16 bits: 0xFFFF becomes 0x0000 after the first round and 0x03E7 after the
        // thousandth.
        for (int j = 0; j < 11; j++)
            s_reg_test_patterns[j] = static_cast<uint16_t>(s_reg_test_patterns[j] + 1);
    }

    // Restored ahead of the failure report, so the registers hold their own values again even if
    // Fail throws.
    for (int i = 0; i < 7; i++)
        BusWrite16(regs[i], saved[i]);
    if (code != 0) {
        char text[64];
        snprintf(text, sizeof(text), "FPGARegisterTest failed - code %d\n", code);
        Fail(EXC_ASSERT, __LINE__, text);
        return;
    }
    // Reached only when the registers passed, so a block-RAM error code is not just a consequence
    // of a faulty register path.
    FPGATest_BRAM();
}

// Checks the page RAM and, without Zip-Burst, the address RAM, then leaves them zeroed, so page
// data and addresses must be loaded after it. The first failing code ends the test: 1 and 2 come
// from the address phase, 3 and 50 to 52 from the data phase, where 51 is the address RAM.
void NANDHardwareAPI::FPGATest_BRAM()
{
    dbgprintf("FPGATest_BRAM\n");
    const bool zb = m_ZB_revision > 0;
    const bool bram3 = !zb && m_FPGA_revision >= FPGA_REVISION_BRAM3;
    // Room for both page buffers: 0x4000 bytes are 4096 words, the upper 2048 of them meant for
    // the second buffer. On Zip-Burst, a single window of 0x4800 bytes, or 4608 words, covers both
    // halves.
    const uint32_t bytes = zb ? ZB_PAGE_RAM_SIZE : 0x4000;
    uint32_t* buf = static_cast<uint32_t*>(m_flashapi_p->MemAlloc(bytes));
    if (buf == 0) {
        Fail(EXC_SETUP, __LINE__, "No Enough Memory!");
        return;
    }
    const uint32_t nwords = bytes / 4;
    for (uint32_t j = 0; j < nwords; j++)
        buf[j] = kBramTestPatterns[j % 8];

    const uint32_t first_words = zb ? ZB_PAGE_RAM_WORDS : FPGA_BRAM_WORDS;
    BramWindow first(m_FPGA_BRAM_p, first_words);
    BramWindow second(m_FPGA_BRAM3_p, FPGA_BRAM_WORDS);
    BramWindow addr(m_FPGA_BRAM2_p, FPGA_ADDR_RAM_WORDS);

    int code = 0;
    // Address phase: every word holds a value of its own.
    for (uint32_t k = 0; k < 1000 && code == 0; k++) {
        if (zb) {
            for (uint32_t j = 0; j < first_words; j++)
                first.Put(j, j * k);
            for (uint32_t j = 0; j < first_words && code == 0; j++)
                if (first.Get(j) != j * k)
                    code = 2;
            continue;
        }
        // Word j gets j * k: in round 3, word 5 holds 15, while round 0 writes zeros throughout.
        for (uint32_t j = 0; j < FPGA_BRAM_WORDS; j++)
            first.Put(j, j * k);
        // The factor k + 1 makes the second buffer differ from the first in each word but word 0.
        // Both are written before either is read, so two windows that reach the same RAM show up
        // as a mismatch in the first.
        if (bram3)
            for (uint32_t j = 0; j < FPGA_BRAM_WORDS; j++)
                second.Put(j, j * (k + 1));
        for (uint32_t j = 0; j < FPGA_BRAM_WORDS && code == 0; j++)
            if (first.Get(j) != j * k)
                code = 1;
        if (bram3)
            for (uint32_t j = 0; j < FPGA_BRAM_WORDS && code == 0; j++)
                if (second.Get(j) != j * (k + 1))
                    code = 2;
    }
    // Data phase: bit patterns, changed by random values every round.
    for (int r = 0; r < 100 && code == 0; r++) {
        if (zb) {
            for (uint32_t j = 0; j < first_words; j++)
                first.Put(j, buf[j]);
            for (uint32_t j = 0; j < first_words && code == 0; j++)
                if (first.Get(j) != buf[j])
                    code = 3;
        } else {
            // The areas are all filled before the first comparison, so a write to one that
            // disturbs another is noticed.
            for (uint32_t j = 0; j < FPGA_BRAM_WORDS; j++)
                first.Put(j, buf[j]);
            for (uint32_t j = 0; j < FPGA_ADDR_RAM_WORDS; j++)
                addr.Put(j, buf[j]);
            if (bram3)
                for (uint32_t j = 0; j < FPGA_BRAM_WORDS; j++)
                    second.Put(j, buf[FPGA_BRAM_WORDS + j]);
            for (uint32_t j = 0; j < FPGA_BRAM_WORDS && code == 0; j++)
                if (first.Get(j) != buf[j])
                    code = 50;
            for (uint32_t j = 0; j < FPGA_ADDR_RAM_WORDS && code == 0; j++)
                if (addr.Get(j) != buf[j])
                    code = 51;
            if (bram3)
                for (uint32_t j = 0; j < FPGA_BRAM_WORDS && code == 0; j++)
                    if (second.Get(j) != buf[FPGA_BRAM_WORDS + j])
                        code = 52;
        }
        // Random amounts are added to the old values instead of replacing them, so the patterns
        // drift further from the table each round. Unsigned overflow simply wraps.
        for (uint32_t j = 0; j < nwords; j++)
            buf[j] += static_cast<uint32_t>(rand());
    }

    // Done after a failure too, so no test pattern stays behind as page data or as an address.
    for (uint32_t j = 0; j < first_words; j++)
        first.Put(j, 0);
    for (uint32_t j = 0; j < FPGA_ADDR_RAM_WORDS; j++)
        addr.Put(j, 0);
    if (bram3)
        for (uint32_t j = 0; j < FPGA_BRAM_WORDS; j++)
            second.Put(j, 0);
    // Freed before the result is reported, because a Fail that throws would skip the release.
    m_flashapi_p->MemFree(buf);

    if (code != 0) {
        char text[64];
        snprintf(text, sizeof(text), "Reset to solve: BRAM failed - code %d", code);
        Fail(EXC_ASSERT, __LINE__, text);
    }
}

void NANDHardwareAPI::RestoreHWDefaults()
{
    // A driver that never reached the hardware has nothing to restore.
    if (!m_regs_valid || m_flashapi_p == 0)
        return;
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_flashapi_p->AccessTimingSet(0);
    Modify16(m_nand_mode_p, NAND_MODE_LEGACY_PINS, 0);
    // The masks go to 0 first, so the state machine has let go of the data lines and control pins
    // by the time SM_Clear resets it.
    if (m_accelerated) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// ---------------------------------------------------------------------------
// Pins

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_pin_ce = ce;
    m_pin_we = we;
    m_pin_oe = oe;
    m_pin_ale = ale;
    m_pin_cle = cle;
    // The branches below only OR bits into the mask and flags, and the route register is built up
    // the same way, so all three start from 0. Otherwise a second call with other pins would keep
    // the old ones.
    m_sm_pin_mask = 0;
    m_sm_pin_flags = 0;
    BusWrite32(m_SM_PIN_ROUTE_REG, 0);

    m_flashapi_p->NandControlPinsSet(16, we, oe, ale, cle);

    if (m_legacy_pins) {
        theLM_Phapi.SetNandLegacyMode(true);
        Modify32(m_cfg8_p, CFG8_LEGACY_CLEAR, CFG8_LEGACY_SET);
        Modify16(m_cfg9_p, CFG9_LEGACY_CLEAR, 0);
        m_cle_mask = PIN_CTRL_LEGACY_CLE;
        m_ale_mask = PIN_CTRL_LEGACY_ALE;
        Modify16(m_nand_mode_p, 0, NAND_MODE_LEGACY_PINS);
        // Pins 164 to 167 as bits p - 160. Legacy mode has this one fixed assignment, CLE 164, ALE
        // 165, WE 166 and OE 167, and the check below refuses any other.
        m_sm_pin_mask = 0xF0;
        m_sm_pin_flags = 0;
        if (we != 166 || oe != 167 || ale != 165 || cle != 164) {
            Fail(EXC_ASSERT, __LINE__, 0);
            return;
        }
    } else {
        // OE is either a plain pin, which takes just a flag, or FPGA pin 187, which takes a route,
        // its bit in the pin mask and a bit in the pin route register.
        if (oe == 5 || oe == 9) {
            m_sm_pin_flags |= SM_PIN_FLAG_OE_PLAIN;
        } else if (oe == 187) {
            // This clear mask, bits 0-11, includes the bits 0-9 used for WE below, so OE has to be
            // routed before WE. In the other order this step would erase the WE route.
            Modify16(m_route_p, ROUTE_OE_MASK, ROUTE_OE_187);
            m_sm_pin_mask |= GetAdxRegValue(187);
            Modify32(m_SM_PIN_ROUTE_REG, 0, SM_ROUTE_OE_187);
        } else {
            Fail(EXC_NOT_SUPPORTED, __LINE__, "unsupported setting for OE pin");
            return;
        }
        if (we == 6 || we == 10) {
            m_sm_pin_flags |= SM_PIN_FLAG_WE_PLAIN;
        } else if (we == 186) {
            // Bit 11, set for OE on pin 187, lies outside this mask and survives: with OE on 187
            // and WE on 186, the low twelve bits end as 0x0900.
            Modify16(m_route_p, ROUTE_WE_MASK, ROUTE_WE_186);
            m_sm_pin_mask |= GetAdxRegValue(186);
        } else {
            Fail(EXC_NOT_SUPPORTED, __LINE__, "unsupported setting for WE pin");
            return;
        }
        // On an accelerated FPGA the state machine moves ALE and CLE itself, so only these pins
        // are accepted, and their bits join the pin mask. ALE 178 and CLE 177 need no route bit.
        if (m_accelerated) {
            if (ale != 178 && ale != 188 && ale != 190) {
                Fail(EXC_NOT_SUPPORTED, __LINE__, "unsupported setting for ALE pin");
                return;
            }
            m_ale_mask = GetAdxRegValue(ale);
            m_sm_pin_mask |= m_ale_mask;
            if (ale == 188)
                Modify32(m_SM_PIN_ROUTE_REG, 0, SM_ROUTE_ALE_188);
            else if (ale == 190)
                Modify32(m_SM_PIN_ROUTE_REG, 0, SM_ROUTE_ALE_190);
            if (cle != 177 && cle != 189) {
                Fail(EXC_NOT_SUPPORTED, __LINE__, "unsupported setting for CLE pin");
                return;
            }
            m_cle_mask = GetAdxRegValue(cle);
            m_sm_pin_mask |= m_cle_mask;
            if (cle == 189)
                Modify32(m_SM_PIN_ROUTE_REG, 0, SM_ROUTE_CLE_189);
        } else {
            // Here ALE and CLE are moved by the CPU through the pin register, so any pin from 160
            // to 191 will do; a mask of 0 marks the others.
            m_ale_mask = GetAdxRegValue(ale);
            if (m_ale_mask == 0) {
                Fail(EXC_NOT_SUPPORTED, __LINE__, "unsupported setting for ALE pin");
                return;
            }
            m_cle_mask = GetAdxRegValue(cle);
            if (m_cle_mask == 0) {
                Fail(EXC_NOT_SUPPORTED, __LINE__, "unsupported setting for CLE pin");
                return;
            }
        }
        // The strobes start inactive: ALE and CLE low, CE, WE and RE high.
        m_flashapi_p->PinConfigure(ale, 1, 0);
        m_flashapi_p->PinConfigure(cle, 1, 0);
        m_flashapi_p->PinConfigure(ce, 1, 1);
        m_flashapi_p->PinConfigure(we, 4, 1);
        m_flashapi_p->PinConfigure(oe, 4, 1);
    }
    // Both branches end with CLE and ALE low, so that a gang-port access is a data cycle until
    // SetCLE or SetALE raises one of them.
    Modify32(m_pin_ctrl_p, m_cle_mask, 0);
    Modify32(m_pin_ctrl_p, m_ale_mask, 0);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    // Low goes to the active DUTs alone, while high goes to all four, so a socket that has dropped
    // out of the active mask is deselected too. With an active mask of 0x5, low clears bits 0 and
    // 2, and high sets bits 0 to 3.
    if (m_legacy_pins && pin == PIN_NAME_CE_LEGACY) {
        if (level == PIN_LEVEL_LOW)
            Modify32(m_pin_ctrl_p, ActiveDUTMaskGet() & PIN_CTRL_LEGACY_CE_MASK, 0);
        else if (level == PIN_LEVEL_HIGH)
            Modify32(m_pin_ctrl_p, 0, PIN_CTRL_LEGACY_CE_MASK);
        else
            Fail(EXC_SETUP, __LINE__, 0);
        return;
    }
    m_flashapi_p->PinLevelSet(pin, level, 0, 0);
}

// Sets one external pin for the DUTs in dut_mask and leaves the others as they are. Pin 227 with
// mask 0x3 touches bits 0x3 << 8 = 0x300 of SM_EXT_PIN_REG: low clears them, high sets them.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dut_mask)
{
    if (!IsDUTSpecificCESupported()) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    unsigned shift;
    switch (static_cast<uint32_t>(pin)) {
    case 225: shift = SM_EXT_SHIFT_P225; break;
    case 226: shift = SM_EXT_SHIFT_P226; break;
    case 227: shift = SM_EXT_SHIFT_P227; break;
    case 228: shift = SM_EXT_SHIFT_P228; break;
    // Pins 8 and 4 share one group, so setting either one moves the same four bits.
    case 8:
    case 4: shift = SM_EXT_SHIFT_P8; break;
    case 26: shift = SM_EXT_SHIFT_P26; break;
    default: Fail(EXC_ARG_RANGE, __LINE__, 0); return;
    }
    // Only the four DUT bits: a wider mask would reach the next pin's group.
    uint32_t bits = static_cast<uint32_t>(dut_mask & 0xF) << shift;
    if (level == PIN_LEVEL_LOW)
        Modify32(m_SM_EXT_PIN_REG, bits, 0);
    else if (level == PIN_LEVEL_HIGH)
        Modify32(m_SM_EXT_PIN_REG, 0, bits);
    else
        Fail(EXC_ARG_RANGE, __LINE__, 0);
}

void NANDHardwareAPI::ExtPinEnable(bool on)
{
    if (!IsDUTSpecificCESupported()) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (!on) {
        Modify16(m_fpga_ctrl_b_p, CTRL_B_EXT_PINS_ENABLE, 0);
        return;
    }
    // Each pin's present level is copied to all four of its DUT bits: with pins 225 and 228 high
    // (c & 0x48), v becomes 0xF00F.
    uint16_t c = BusRead16(m_fpga_ctrl_b_p);
    uint32_t v = 0;
    if (c & CTRL_B_LEVEL_P8)
        v |= 0xFu << SM_EXT_SHIFT_P8;
    if (c & CTRL_B_LEVEL_P225)
        v |= 0xFu << SM_EXT_SHIFT_P225;
    if (c & CTRL_B_LEVEL_P226)
        v |= 0xFu << SM_EXT_SHIFT_P226;
    if (c & CTRL_B_LEVEL_P227)
        v |= 0xFu << SM_EXT_SHIFT_P227;
    if (c & CTRL_B_LEVEL_P228)
        v |= 0xFu << SM_EXT_SHIFT_P228;
    if (c & CTRL_B_LEVEL_P26)
        v |= 0xFu << SM_EXT_SHIFT_P26;
    // The levels have to be in the register before the enable bit is set. In the other order, the
    // pins would first take whatever the register held from earlier use.
    BusWrite32(m_SM_EXT_PIN_REG, v);
    Modify16(m_fpga_ctrl_b_p, 0, CTRL_B_EXT_PINS_ENABLE);
}

// The clear and the set happen in one register write, so the pin does not dip when CLE is already
// high. Before InitPins the mask is 0 and no pin moves.
void NANDHardwareAPI::SetCLE(bool on) { Modify32(m_pin_ctrl_p, m_cle_mask, on ? m_cle_mask : 0); }

void NANDHardwareAPI::SetALE(bool on) { Modify32(m_pin_ctrl_p, m_ale_mask, on ? m_ale_mask : 0); }

// ---------------------------------------------------------------------------
// Bus cycles

void NANDHardwareAPI::CommandCycle(uint16_t cmd)
{
    // The NAND takes a bus write as a command while CLE is high, so CLE has to fall again before
    // the next address or data cycle.
    SetCLE(true);
    BusWrite16(m_gang_skt_p, cmd);
    SetCLE(false);
}

// One address cycle in which each socket gets a value of its own, as is needed when the sockets
// work on different blocks.
void NANDHardwareAPI::AddrWriteSet(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3)
{
    BusWrite16(m_lane_p[0], v0);
    BusWrite16(m_lane_p[1], v1);
    BusWrite16(m_lane_p[2], v2);
    BusWrite16(m_lane_p[3], v3);
    // The old strobe value is put back after the cycle; left at STROBE_LANES, later gang-port
    // cycles would send the lane values instead of the value written.
    uint16_t strobe = BusRead16(m_strobe_p);
    BusWrite16(m_strobe_p, STROBE_LANES);
    SetALE(true);
    // The 0 is a placeholder: in a lane cycle the sockets take their values from the lane
    // registers.
    BusWrite16(m_gang_skt_p, 0);
    SetALE(false);
    BusWrite16(m_strobe_p, strobe);
    for (int s = 0; s < 4; s++)
        BusWrite16(m_lane_p[s], 0);
}

void NANDHardwareAPI::SetDataPins(uint16_t value, bool write)
{
    // Outside legacy mode this does nothing, so callers need not ask which mode is in use.
    if (!m_legacy_pins)
        return;
    Modify32(m_pin_ctrl_p, 0, PIN_CTRL_DATA_PIN);
    Modify32(m_cfg8_p, 0, CFG8_DATA_PIN);
    // The read is made for its bus cycle alone, which is why the value is dropped.
    if (write)
        BusWrite16(m_gang_skt_p, value);
    else
        (void)BusRead16(m_gang_skt_p);
    Modify32(m_cfg8_p, CFG8_DATA_PIN, 0);
}

// The buffers are read byte by byte in address order: the same sequence of
// bus cycles as reading aligned words and splitting them, most significant
// part first.
void NANDHardwareAPI::DataWriteBuff8(const uint8_t* buf, uint32_t count)
{
    // The count is tested before the pointer, so an empty transfer with a null buffer is accepted.
    if (count == 0)
        return;
    if (buf == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: buf != NULL");
        return;
    }
    for (uint32_t i = 0; i < count; i++)
        BusWrite16(m_gang_skt_p, buf[i]);
}

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* buf, uint32_t count)
{
    if (count == 0)
        return;
    if (buf == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: buf != NULL");
        return;
    }
    // Reading through bytes makes the buffer's bytes 0x12 0x34 go out as 0x1234 on any host.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf);
    for (uint32_t i = 0; i < count; i++)
        BusWrite16(m_gang_skt_p, GetBusWord(p, i));
}

// The expected value must be in the comparator before the read, because the read both clocks the
// data out of the NAND and returns the verdict: bit s is set when socket s differs.
uint16_t NANDHardwareAPI::CompareRead(uint16_t expected)
{
    BusWrite16(m_gang_cmp_p, expected);
    return BusRead16(m_gang_skt_p);
}

// The data socket s delivered in the last gang read. A socket number above 3 gives 0.
uint16_t NANDHardwareAPI::DutDataGet(unsigned s) { return s < 4 ? BusRead16(m_dut_data_p[s]) : 0; }

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t count)
{
    if (count && buf == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: buf != NULL");
        return 0;
    }
    uint16_t r = 0;
    // The flags are ORed, so a socket that differed once stays marked. The loop does not stop at a
    // mismatch: the NAND's read position then ends exactly count units further on in each case.
    for (uint32_t i = 0; i < count; i++)
        r = static_cast<uint16_t>(r | CompareRead(buf[i]));
    return r;
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t count)
{
    if (count && buf == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: buf != NULL");
        return 0;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf);
    uint16_t r = 0;
    for (uint32_t i = 0; i < count; i++)
        r = static_cast<uint16_t>(r | CompareRead(GetBusWord(p, i)));
    return r;
}

// Compares while tolerating up to allowed wrong bits per socket. With allowed = 1, expected 0x00F0
// and socket 2 reading 0x00F3 at i = 5, two bits differ: result[2] becomes 0x02000005 (count in
// the top byte, position below) and bit 2 of the returned mask is set. Entries of sockets within
// the limit are not written, so the caller gives them their starting value.
uint16_t NANDHardwareAPI::CompareCounting(const uint8_t* buf, uint32_t count, unsigned width, uint32_t allowed,
                                          uint32_t result[4])
{
    if (count && buf == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: buf != NULL");
        return 0;
    }
    const uint32_t bits_mask = width == 8 ? 0xFFu : 0xFFFFu;
    uint32_t counter[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; i++) {
        uint16_t expected = width == 8 ? buf[i] : GetBusWord(buf, i);
        uint16_t flags = CompareRead(expected);
        for (unsigned s = 0; s < 4; s++) {
            // A socket over its limit is no longer counted, so its result keeps the position where
            // the limit was crossed.
            if (!(flags & (1u << s)) || counter[s] > allowed)
                continue;
            // The compare flag says only that socket s differs; its data register tells by how
            // many bits. It has to be read before the next CompareRead brings new data. On x8 the
            // upper eight lines are masked out.
            counter[s] += BitCount((expected ^ BusRead16(m_dut_data_p[s])) & bits_mask);
            if (counter[s] > allowed && result) {
                // The count field is one byte: it saturates rather than wrap.
                uint32_t c = counter[s] > 0xFF ? 0xFF : counter[s];
                result[s] = (i & 0x00FFFFFFu) | (c << 24);
            }
        }
    }
    uint16_t mask = 0;
    for (unsigned s = 0; s < 4; s++)
        if (counter[s] > allowed)
            mask = static_cast<uint16_t>(mask | (1u << s));
    return mask;
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t count, uint32_t allowed, uint32_t result[4])
{
    return CompareCounting(buf, count, 8, allowed, result);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t count, uint32_t allowed,
                                            uint32_t result[4])
{
    return CompareCounting(reinterpret_cast<const uint8_t*>(buf), count, 16, allowed, result);
}

// One tick of the board timer: wait until it reads another value than at
// the start (a value one higher, or a wrapped one).
void NANDHardwareAPI::WaitOneTick()
{
    uint16_t t0 = BusRead16(m_board_timer_p);
    // The wait can begin anywhere within a tick, so it lasts up to one tick, not exactly one. When
    // the limit runs out, the message is the only effect, and SM_Clear goes on to its own status
    // checks.
    for (uint32_t i = 0; i < kTimerPollLimit; i++)
        if (BusRead16(m_board_timer_p) != t0)
            return;
    dbgprintf("NandAPI: board timer does not advance\n");
}

// ---------------------------------------------------------------------------
// State machine

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p)
{
    if (p == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: p != NULL");
        return;
    }
    // Stays 0 until the width is accepted, so after an unsupported width the state machine is
    // given no data lines to drive.
    m_data_mask = 0;
    // With 5 address bytes, a two-byte read, a 16-bit bus and 2 wait states, mode ends as 0x5 |
    // 0x10 | 0x400 | 0x2000 = 0x2415.
    uint32_t mode = (p->NumAddrBytes & SM_MODE_ADDR_BYTES_MASK) | (p->TwoByteReadCmd ? SM_MODE_TWO_BYTE_READ : 0);
    m_data_width = static_cast<uint8_t>(p->DataWidth);
    const bool rev4 = m_FPGA_revision >= FPGA_REVISION_BRAM3;
    if (p->DataWidth == 8) {
        m_data_mask = 0xFF;
        m_bram2_offset = rev4 ? SM_BRAM2_X8_REV4 : SM_BRAM2_X8_OLD;
        // Kept in bus units because SM_START_ADDR_REG counts in them: 0x2400 bytes here and 0x1200
        // words on x16 are the same place.
        m_bram_half_size = ZB_PAGE_RAM_SIZE / 2;
        mode |= SM_MODE_WIDTH_X8;
    } else if (p->DataWidth == 16) {
        m_data_mask = 0xFFFF;
        m_bram2_offset = rev4 ? SM_BRAM2_X16_REV4 : SM_BRAM2_X16_OLD;
        m_bram_half_size = ZB_PAGE_RAM_SIZE / 4;
        mode |= SM_MODE_WIDTH_X16;
    } else {
        Fail(EXC_ASSERT, __LINE__, "unsupported data width");
        return;
    }
    mode |= (p->WaitStates << SM_MODE_WS_SHIFT) & SM_MODE_WS_MASK;

    BusWrite32(m_SM_MODE_REG, mode);
    // Puts another value on the bus between write and read-back, so the read cannot merely echo
    // the last write. It also overwrites the first word of the first page buffer, so page data
    // must be copied after this method.
    BusWrite32(m_FPGA_BRAM_p, 0);
    uint32_t mode_rb = BusRead32(m_SM_MODE_REG);
    if (mode_rb != mode) {
        Fail(EXC_ASSERT, __LINE__, "SM_COUNT_REG verify fail");
        return;
    }
    uint32_t count = p->PageSize & SM_COUNT_MASK;
    BusWrite32(m_SM_COUNT_REG, count);
    BusWrite32(m_FPGA_BRAM_p, 0);
    uint32_t count_rb = BusRead32(m_SM_COUNT_REG);
    if (count_rb != count) {
        Fail(EXC_ASSERT, __LINE__, "m_SM_START_ADDR_REG verify fail");
        return;
    }
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(count_rb & SM_COUNT_MASK), static_cast<int>(mode_rb & SM_MODE_ADDR_BYTES_MASK),
              static_cast<int>((mode_rb & SM_MODE_TWO_BYTE_READ) ? 1 : 0),
              static_cast<int>((mode_rb & SM_MODE_WS_MASK) >> SM_MODE_WS_SHIFT));

    if ((m_FPGA_version == FPGA_VERSION_ACCEL_A || m_FPGA_version == FPGA_VERSION_ACCEL_B) &&
        m_FPGA_revision >= FPGA_REVISION_BUSYWAIT) {
        // The product is formed in 64 bits and capped: 100 us gives 4800 clocks, while 90,000,000
        // us would give 4,320,000,000, which no longer fits 32 bits and becomes 0xFFFFFFFF.
        uint64_t clks = static_cast<uint64_t>(p->uSdelayBusyPoll) * SM_BUSYWAIT_CLKS_PER_US;
        uint32_t v = clks > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(clks);
        BusWrite32(m_SM_BUSYWAIT_REG, v);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(v));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SetFPGADefaults()
{
    BusWrite32(m_SM_MODE_REG, 0);
    BusWrite32(m_SM_COUNT_REG, 0);
    BusWrite32(m_SM_DATA_MASK_REG, 0);
    BusWrite32(m_SM_PIN_MASK_REG, 0);
    BusWrite32(m_SM_PIN_FLAGS_REG, 0);
    BusWrite32(m_SM_COUNT_REG, 0);
    BusWrite32(m_SM_PIN_ROUTE_REG, 0);
    // The mode register, and with it the interleave bit, was just cleared. The flag has to follow,
    // or SM_ProgData_GetResult would still merge a compare result into the program result.
    m_interleaved_verify = false;
    SM_Clear();
    // ExtPinEnable raises an error on an FPGA without per-DUT pins, even for switching off, so
    // support is asked first.
    if (IsDUTSpecificCESupported())
        ExtPinEnable(false);
    // Read back after SM_Clear, so this also shows that the reset left the registers at 0.
    if (BusRead32(m_SM_MODE_REG) != 0 || BusRead32(m_SM_COUNT_REG) != 0 || BusRead32(m_SM_DATA_MASK_REG) != 0 ||
        BusRead32(m_SM_PIN_MASK_REG) != 0 || BusRead32(m_SM_PIN_FLAGS_REG) != 0 ||
        BusRead32(m_SM_PIN_ROUTE_REG) != 0) {
        Fail(EXC_ASSERT, __LINE__, "SetFPGADefaults: Register reset fail");
    }
}

void NANDHardwareAPI::SM_Clear()
{
    // The reset bit is held until the board timer has moved, then dropped by writing 0 to the
    // whole register. That clears SM_CTRL_DATA_BRAM as well, so the data source has to be selected
    // again before the next page.
    Modify32(m_SM_CTRL_REG, 0, SM_CTRL_RESET);
    WaitOneTick();
    BusWrite32(m_SM_CTRL_REG, 0);
    BusWrite32(m_SM_COUNT_REG, 0);
    uint32_t ctrl = BusRead32(m_SM_CTRL_REG);
    if (ctrl & SM_CTRL_BUSY) {
        Fail(EXC_ASSERT, __LINE__, "Clear: SM busy fail");
        return;
    }
    if (ctrl != 0) {
        Fail(EXC_ASSERT, __LINE__, "Clear: SM reset failed");
        return;
    }
    // The result methods OR this register into their return value, so a leftover bit would count
    // as a mismatch of the next page.
    if (BusRead32(m_SM_COMP_Q_REG) != 0) {
        Fail(EXC_ASSERT, __LINE__, "Clear: Compare result reset failed");
        return;
    }
    if (BusRead32(m_SM_BITERR_REG) != 0)
        Fail(EXC_ASSERT, __LINE__, "Clear: BitError result reset failed");
}

// Hands the data lines and control pins to the state machine. The masks come from
// SM_InitNandParameters and InitPins, so both have to run first. input chooses the page data, 1
// for the block RAM and 0 for the stream RAM.
void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    BusWrite32(m_SM_DATA_MASK_REG, m_data_mask);
    BusWrite32(m_SM_PIN_MASK_REG, m_sm_pin_mask);
    BusWrite32(m_SM_PIN_FLAGS_REG, m_sm_pin_flags);
    ZB_DataInputSel(input);
    ZB_SetBRAM_Mux(mux);
}

// Counterpart of SM_SetSwitchMask: with masks of 0 the state machine drives no data line and no
// control pin.
void NANDHardwareAPI::SM_ResetSwitchMask()
{
    BusWrite32(m_SM_DATA_MASK_REG, 0);
    BusWrite32(m_SM_PIN_MASK_REG, 0);
    BusWrite32(m_SM_PIN_FLAGS_REG, 0);
    ZB_DataInputSel(0);
    ZB_SetBRAM_Mux(0);
}

void NANDHardwareAPI::ZB_DataInputSel(int input)
{
    if (input == 0)
        Modify32(m_SM_CTRL_REG, SM_CTRL_DATA_BRAM, 0);
    else if (input == 1)
        Modify32(m_SM_CTRL_REG, 0, SM_CTRL_DATA_BRAM);
    else
        Fail(EXC_ASSERT, __LINE__, "assert failed: false");
}

void NANDHardwareAPI::ZB_SetBRAM_Mux(int mux)
{
    if (mux != 0 && mux != 2) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: false");
        return;
    }
    // The field is two bits wide, in bits 30-31, so 2 is written as 0x80000000.
    Modify32(m_ZB_CTRL_REG, ZB_CTRL_MUX_MASK, mux == 2 ? ZB_CTRL_MUX_2 : 0);
}

// The register bit and the flag must change together, since SM_ProgData_GetResult looks at the
// flag alone. SM_InitNandParameters writes the whole mode register without this bit, so call this
// one after it.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    Modify32(m_SM_MODE_REG, SM_MODE_INTERLEAVED_VERIFY, on ? SM_MODE_INTERLEAVED_VERIFY : 0);
    m_interleaved_verify = on;
}

// Word k carries address cycle k for all four DUTs, one byte each: 0x44332211 sends 0x11 to DUT 0
// and 0x44 to DUT 3. Set 1 goes with the second page buffer. All five words are written, even if
// fewer address cycles are in use.
void NANDHardwareAPI::SM_SetNandAddr(const uint32_t words[5], bool set)
{
    if (words == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: words != NULL");
        return;
    }
    bus_addr_t a = m_FPGA_BRAM2_p + (set ? FPGA_ADDR_SET_BYTES : 0);
    for (uint32_t k = 0; k < FPGA_ADDR_WORDS; k++)
        BusWrite32(a + 4 * k, words[k]);
}

bus_addr_t NANDHardwareAPI::SecondBuffer() const
{
    // Zip-Burst has to be tested by m_ZB_revision, because Initialize leaves m_FPGA_revision at 0
    // there. Before revision 4, the second buffer is the upper half of the first RAM.
    if (m_ZB_revision > 0 || m_FPGA_revision >= FPGA_REVISION_BRAM3)
        return m_FPGA_BRAM3_p;
    return m_FPGA_BRAM_p + FPGA_BRAM_SECOND_HALF;
}

// Room of a page buffer: up to the next buffer or the address RAM.
uint32_t NANDHardwareAPI::BufferBytes(bool second) const
{
    (void)second;
    // 0x2400 bytes on Zip-Burst, 0x2000 from revision 4, 0x1000 before it. The two buffers are of
    // equal size, so second does not enter into it.
    if (m_ZB_revision > 0)
        return ZB_PAGE_RAM_SIZE / 2;
    if (m_FPGA_revision >= FPGA_REVISION_BRAM3)
        return FPGA_BRAM_BYTES;
    return FPGA_BRAM_SECOND_HALF;
}

// Fills one page buffer and returns the address just behind the last word written, or the buffer's
// start when nothing was copied.
bus_addr_t NANDHardwareAPI::CopyData2BRAM(const void* src, bool second, uint32_t bytes)
{
    bus_addr_t dst = second ? SecondBuffer() : m_FPGA_BRAM_p;
    if (bytes == 0)
        return dst;
    if (src == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: src != NULL");
        return dst;
    }
    // Rounded up to whole words: 2050 bytes make 513 words, 512 copied as they are and a last one
    // of two source bytes followed by 0xFF 0xFF.
    const uint32_t words = (bytes + 3) / 4;
    // The padded size is what must fit. From revision 4 on, a first buffer that ran over would
    // write into the address RAM at 0x12000.
    if (words * 4 > BufferBytes(second)) {
        char text[80];
        snprintf(text, sizeof(text), "CopyData2BRAM: %u bytes do not fit the page buffer",
                 static_cast<unsigned>(bytes));
        Fail(EXC_ARG_RANGE, __LINE__, text);
        return dst;
    }
    const uint8_t* s = static_cast<const uint8_t*>(src);
    const uint32_t whole = bytes / 4;
    // The last word takes the remaining bytes and erased-state filler: the
    // source ends where the page ends.
    uint8_t last[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t i = whole * 4; i < bytes; i++)
        last[i - whole * 4] = s[i];
    // Both paths leave the same bytes: memcpy keeps their order, and the bus path builds
    // big-endian words from them.
    uint8_t* mem = TheBus().Memory(dst, words * 4);
    if (mem) {
        memcpy(mem, s, whole * 4);
        if (words > whole)
            memcpy(mem + whole * 4, last, 4);
    } else {
        for (uint32_t j = 0; j < whole; j++)
            BusWrite32(dst + 4 * j, GetBe32(s + 4 * j));
        if (words > whole)
            BusWrite32(dst + 4 * whole, GetBe32(last));
    }
    return dst + words * 4;
}

// For the second buffer on x8 at revision 4, a count of 2112 gives 0x840 | 0x20000000 | 0x40000000
// = 0x60000840.
void NANDHardwareAPI::SmStartCount(uint32_t count, bool second)
{
    uint32_t v = count & SM_COUNT_MASK;
    if (second)
        v |= SM_COUNT_SECOND | (m_bram2_offset << SM_COUNT_BRAM2_SHIFT);
    BusWrite32(m_SM_COUNT_REG, v);
    // On Zip-Burst, the start address register chooses the half of the page RAM. It is written for
    // the first buffer too, since it may still hold the address of an earlier operation.
    if (m_ZB_revision > 0)
        BusWrite32(m_SM_START_ADDR_REG, second ? m_bram_half_size : 0);
}

// Starts programming and returns at once; SM_ProgData_GetResult waits for the outcome. Address and
// page data must already be in place, and count is in bus units, which means words on x16.
void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t count, bool second)
{
    SmStartCount(count, second);
    Modify32(m_SM_CTRL_REG, 0, SM_CTRL_START_PROG);
}

// Starts a compare without waiting for it. The 0 returned is no verdict; that comes from
// SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t count, bool second, bool first_form)
{
    SmStartCount(count, second);
    Modify32(m_SM_CTRL_REG, 0, first_form ? SM_CTRL_START_CMP1 : SM_CTRL_START_CMP2);
    return 0;
}

// Unlike SM_Clear, this moves the reset bit alone: the data source selection and the count
// register keep their values.
void NANDHardwareAPI::SmPulseReset()
{
    Modify32(m_SM_CTRL_REG, 0, SM_CTRL_RESET);
    Modify32(m_SM_CTRL_REG, SM_CTRL_RESET, 0);
}

// Both result polls stop early once the state machine is no longer busy:
// a nonzero status then is a finished, failed operation, and further polls
// would read the same value.
uint32_t NANDHardwareAPI::SM_ProgData_GetResult()
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < kProgResultPolls; i++) {
        v = BusRead32(m_SM_CTRL_REG);
        if ((v & SM_CTRL_STATUS_MASK) == 0 || !(v & SM_CTRL_BUSY))
            break;
    }
    uint32_t r = 0;
    // Read ahead of SmPulseReset, because a reset brings the compare register to 0, as SM_Clear
    // checks.
    uint32_t q = 0;
    // With interleaved verify the page's compare result is part of the
    // program result: a mismatch must not pass as a programmed page.
    if (m_interleaved_verify)
        q = BusRead32(m_SM_COMP_Q_REG);
    if ((v & SM_CTRL_STATUS_MASK) != 0) {
        if (v & SM_CTRL_BUSY) {
            dbgprintf("ProgData_GetResult: SM timeout\n");
            r = SM_RESULT_FAILED;
        } else if (v & SM_CTRL_TIMEOUT_MASK) {
            // The low digit names the DUTs and the high digit marks a time-out: a status of 0x20
            // gives t = 0x2 and r = 0x22, a failure of DUT 1.
            uint32_t t = (v & SM_CTRL_TIMEOUT_MASK) >> SM_CTRL_TIMEOUT_SHIFT;
            dbgprintf("ProgData_GetResult: DUT timeout, mask 0x%X\n", static_cast<unsigned>(t));
            r = t | (v & SM_CTRL_TIMEOUT_MASK);
        } else {
            dbgprintf("ProgData_GetResult: unexpected failure \n");
            r = SM_RESULT_FAILED;
        }
        // Needed only after a failure, where the nonzero status would otherwise still be there for
        // the next operation.
        SmPulseReset();
    }
    if (m_interleaved_verify) {
        if (q > 0xFF) {
            dbgprintf("ProgData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(q));
            Fail(EXC_ASSERT, __LINE__, "ProgData_GetResult: invalid SM_COMP_Q_REG");
            return SM_RESULT_FAILED;
        }
        // A plain mismatch sets just the low digit: q = 0x4 with no time-out returns 0x4, DUT 2.
        r |= q;
    }
    return r;
}

uint32_t NANDHardwareAPI::SM_VerData_GetResult()
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < kVerResultPolls; i++) {
        v = BusRead32(m_SM_CTRL_REG);
        if ((v & SM_CTRL_STATUS_MASK) == 0 || !(v & SM_CTRL_BUSY))
            break;
    }
    uint32_t r = 0;
    if ((v & SM_CTRL_STATUS_MASK) != 0) {
        if (v & SM_CTRL_BUSY) {
            dbgprintf("VerData_GetResult: SM timeout\n");
            r = SM_RESULT_FAILED;
        } else if (v & SM_CTRL_TIMEOUT_MASK) {
            uint32_t t = (v & SM_CTRL_TIMEOUT_MASK) >> SM_CTRL_TIMEOUT_SHIFT;
            dbgprintf("VerData_GetResult: DUT timeout, mask 0x%X\n", static_cast<unsigned>(t));
            r = t | (v & SM_CTRL_TIMEOUT_MASK);
        } else {
            dbgprintf("VerData_GetResult: unexpected failure \n");
            r = SM_RESULT_FAILED;
        }
        // Collected before the reset below, so that mismatches found up to the failure are not
        // lost.
        r |= BusRead32(m_SM_COMP_Q_REG);
        SmPulseReset();
    }
    // After an operation without failure, this is the one read of the compare result: 0 means all
    // DUTs matched, 0x5 that DUTs 0 and 2 differ.
    r |= BusRead32(m_SM_COMP_Q_REG);
    if (r > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(r));
        Fail(EXC_ASSERT, __LINE__, "VerData_GetResult: invalid SM_COMP_Q_REG");
        return SM_RESULT_FAILED;
    }
    return r;
}

// One hex digit per DUT: 0x00F2 means two wrong bits on DUT 0 and 15 or more on DUT 1. A reset
// clears the register, so the counts are gone once a result method has handled a failure.
uint32_t NANDHardwareAPI::SM_BitErrorsGet() { return BusRead32(m_SM_BITERR_REG); }

// ---------------------------------------------------------------------------
// Stream engine

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < kStreamPolls; i++) {
        v = BusRead32(m_ZB_CTRL_REG);
        if (!(v & ZB_CTRL_BUSY))
            break;
    }
    // BUSY is judged first, and the error bits count only once it has dropped. One failure is
    // reported per call, the lowest error bit first.
    if (v & ZB_CTRL_BUSY) {
        Fail(EXC_SETUP, __LINE__, 0);
        return;
    }
    if (v & ZB_CTRL_ERR11) {
        Fail(EXC_SETUP, __LINE__, 0);
        return;
    }
    if (v & ZB_CTRL_ERR12) {
        Fail(EXC_SETUP, __LINE__, 0);
        return;
    }
    if (v & ZB_CTRL_ERR13)
        Fail(EXC_SETUP, __LINE__, 0);
}

// The register holds pages - 1 in six bits, so 1 to 64 map to 0 to 63. A count of 0 would turn
// into -1 and spill into the bits above the field.
static bool StreamPagesValid(int pages) { return pages >= 1 && pages <= static_cast<int>(ZB_MAX_PAGES); }

void NANDHardwareAPI::SD_MassStorageLoad(int pages)
{
    uint32_t v = BusRead32(m_ZB_CTRL_REG);
    if (v & ZB_CTRL_BUSY) {
        Fail(EXC_SETUP, __LINE__, 0);
        return;
    }
    // The page field holds 1 to 64 pages; another count would load a
    // different number than asked.
    if (!StreamPagesValid(pages)) {
        Fail(EXC_ARG_RANGE, __LINE__, "SD_MassStorageLoad: page count out of range");
        return;
    }
    // 16 pages give 15 << 24 = 0x0F000000 plus the LOAD bit, a transfer of 16 * 512 = 8192 bytes.
    // The load address must be set beforehand with ZB_MassStorageSetBRAMAddr.
    v = (v & ~ZB_CTRL_PAGES_MASK) | (static_cast<uint32_t>(pages - 1) << ZB_CTRL_PAGES_SHIFT) | ZB_CTRL_LOAD;
    BusWrite32(m_ZB_CTRL_REG, v);
}

// Chosen by argument type: true comes here, while an int 1 calls the overload that takes a page
// count. The count used is the one already in the register, from SD_MassStorageSetNumPages or an
// earlier load.
void NANDHardwareAPI::SD_MassStorageLoad(bool buffer)
{
    uint32_t v = BusRead32(m_ZB_CTRL_REG);
    v = buffer ? (v | ZB_CTRL_CUR_BUF) : (v & ~ZB_CTRL_CUR_BUF);
    BusWrite32(m_ZB_CTRL_REG, v | ZB_CTRL_LOAD);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages)
{
    if (!StreamPagesValid(pages)) {
        Fail(EXC_ARG_RANGE, __LINE__, "SD_MassStorageSetNumPages: page count out of range");
        return;
    }
    // Changes the count without starting a load, since LOAD reads as 0 and is written back as 0.
    Modify32(m_ZB_CTRL_REG, ZB_CTRL_PAGES_MASK, static_cast<uint32_t>(pages - 1) << ZB_CTRL_PAGES_SHIFT);
}

void NANDHardwareAPI::ZB_MassStorageSetAddrWrapMode(bool on)
{
    Modify32(m_ZB_CTRL_REG, ZB_CTRL_WRAP, on ? ZB_CTRL_WRAP : 0);
}

int NANDHardwareAPI::ZB_MassStorageGetCurrentBRAMBuffer()
{
    return (BusRead32(m_ZB_CTRL_REG) & ZB_CTRL_CUR_BUF) ? 1 : 0;
}

void NANDHardwareAPI::ZB_MassStorageSetBRAMAddr(uint32_t addr)
{
    if (BusRead32(m_ZB_CTRL_REG) & ZB_CTRL_BUSY) {
        Fail(EXC_SETUP, __LINE__, "SM_BUSY\n");
        return;
    }
    // A byte address of 0x2400 is written as 0x4800. The read-back below ignores bits 0-2 but
    // compares with all of v, so addr must be a multiple of 4.
    const uint32_t v = 2 * addr;
    BusWrite32(m_ZB_BRAM_ADDR_REG, v);
    char text[32];
    // The engine has to stay idle after the address write; BUSY in any of these ten reads is an
    // error.
    for (int i = 0; i < 10; i++) {
        if (BusRead32(m_ZB_CTRL_REG) & ZB_CTRL_BUSY) {
            snprintf(text, sizeof(text), "SM_BUSY: i=%03d\n", i);
            Fail(EXC_SETUP, __LINE__, text);
            return;
        }
    }
    // This is a stability check, not a wait: all 10000 reads must return the address, and the
    // first that differs is reported with its index.
    for (int i = 0; i < 10000; i++) {
        if ((BusRead32(m_ZB_BRAM_ADDR_REG) & ~ZB_BRAM_ADDR_UNDEFINED_BITS) != v) {
            snprintf(text, sizeof(text), "i=%03d\n", i);
            Fail(EXC_SETUP, __LINE__, text);
            return;
        }
    }
}

void NANDHardwareAPI::ZB_StartOp(int op, uint32_t count, uint32_t byte_addr, bool first_form,
                                 bool set_stream_count, bool second)
{
    if (BusRead32(m_SM_CTRL_REG) & SM_CTRL_BUSY) {
        Fail(EXC_ASSERT, __LINE__, "ZB_StartOp: SM is busy!");
        return;
    }
    const bool x16 = m_data_width == 16;
    // count is in bus units, but the stream registers take bytes: 1056 words on x16 become 2112.
    if (set_stream_count) {
        uint32_t c = x16 ? count * 2 : count;
        BusWrite32(m_ZB_STREAM_COUNT_A_REG, c);
        BusWrite32(m_ZB_STREAM_COUNT_B_REG, c);
    }
    // Unlike SmStartCount, no offset code is added: where the data lies follows from the start
    // address alone, and second still selects address set 1.
    BusWrite32(m_SM_COUNT_REG, (count & SM_COUNT_MASK) | (second ? SM_COUNT_SECOND : 0));
    // Addresses wrap at the end of the RAM: 0x4A00 becomes 0x200, which on x16 is written as word
    // 0x100.
    uint32_t a = byte_addr % ZB_PAGE_RAM_SIZE;
    BusWrite32(m_SM_START_ADDR_REG, x16 ? a / 2 : a);
    // The start bit goes last, once count and address are in place. Blank check and verify are
    // both compares and start the same way; any other op starts nothing.
    if (op == ZB_OP_PROGRAM)
        Modify32(m_SM_CTRL_REG, 0, SM_CTRL_START_PROG);
    else if (op == ZB_OP_BLANKCHECK || op == ZB_OP_VERIFY)
        Modify32(m_SM_CTRL_REG, 0, first_form ? SM_CTRL_START_CMP1 : SM_CTRL_START_CMP2);
}

void NANDHardwareAPI::ZB_CopyBRAMBuffer(void* dst, uint32_t bytes, uint32_t byte_addr, bool set_stream_count)
{
    // The bus path copies four bytes per read, so length and address must be multiples of 4. The
    // RAM size is one as well, so each run up to the wrap is too.
    if (bytes % 4 != 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: (nBytes%4)==0");
        return;
    }
    if (byte_addr % 4 != 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: (byte_addr%4)==0");
        return;
    }
    if (bytes && dst == 0) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: dst != NULL");
        return;
    }
    if (set_stream_count) {
        BusWrite32(m_ZB_STREAM_COUNT_A_REG, bytes);
        BusWrite32(m_ZB_STREAM_COUNT_B_REG, bytes);
    }
    uint8_t* d = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    while (done < bytes) {
        // A run up to the end of the stream RAM, where the addresses wrap.
        uint32_t a = byte_addr % ZB_PAGE_RAM_SIZE;
        // With address 0x4700 and 0x300 bytes, the first run takes the 0x100 bytes up to the end
        // and the second the remaining 0x200 from offset 0.
        uint32_t run = ZB_PAGE_RAM_SIZE - a;
        if (run > bytes - done)
            run = bytes - done;
        // Asked for one run at a time, so the window requested never reaches past the end of the
        // stream RAM.
        uint8_t* mem = TheBus().Memory(m_ZB_STREAM_RAM_p + a, run);
        if (mem) {
            memcpy(d + done, mem, run);
        } else {
            for (uint32_t k = 0; k < run; k += 4)
                PutBe32(d + done + k, BusRead32(m_ZB_STREAM_RAM_p + a + k));
        }
        done += run;
        byte_addr += run;
    }
}

// Turns address wrap off, takes the lines back from the state machine and sets the page count to
// 16, which is 8192 bytes. It does not reset the state machine; that is left to SM_Clear.
void NANDHardwareAPI::ZB_Reset()
{
    ZB_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
