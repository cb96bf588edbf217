// The FPGA NAND engine driver.
//
// NANDHardwareAPI drives the programmer's FPGA NAND engine: up to four
// sockets (DUTs) in lock-step. A write to the gang data port puts one value
// on every enabled socket's bus; per-socket address bytes and data go
// through the four lane registers; a compare read compares what each socket
// returns with an expected value and yields one mismatch bit per socket.
// Accelerated and Zip-Burst FPGAs add a hardware state machine that runs a
// whole page program or compare from a double-buffered block RAM, and the
// Zip-Burst FPGA a stream engine that loads image pages from the host.
//
// StdNand owns exactly one driver and is its only caller, one call at a
// time. The driver reaches the hardware only through the register bus
// (register "pointers" are bus addresses; FpgaRegs.h is the map) and the
// host only through the FlashProgAPI given to Initialize. Fatal errors end
// the operation through the host's ExceptionThrow, which does not return.
//
// Page data in buffers is in bus order: on the 16-bit bus, bus word k is
// bytes 2k (high) and 2k + 1 (low). The 16-bit buffer operations read their
// buffers byte by byte in that order, so the same bytes give the same bus
// cycles on every controller.
#ifndef ALG_NANDAPI_H
#define ALG_NANDAPI_H

#include <stdint.h>

#include "ProgAPI.h"
#include "RegBus.h"

// The host's pin numbers, as the device definition's pin table names them:
// plain pins below 160, FPGA pins 160..191.
enum PIN_NAME_E : uint32_t {
    PIN_NAME_CE_LEGACY = 8,   // chip enable of the sockets in legacy mode
    PIN_NAME_FPGA_FIRST = 160,
    PIN_NAME_FPGA_LAST = 191
};

enum PIN_LEVEL_E : uint32_t { PIN_LEVEL_LOW = 0, PIN_LEVEL_HIGH = 1 };

// Set-up record of the state machine, filled by StdNand::InitAPIParams.
struct NAND_API_PARMS {
    uint32_t PageSize;         // main plus spare words of one page, in bus units
    uint32_t NumAddrBytes;     // 3, 4 or 5
    uint32_t DataWidth;        // 8 or 16
    uint32_t WaitStates;       // 0-7
    bool TwoByteReadCmd;       // the device reads with a second read command
    uint32_t uSdelayBusyPoll;  // microseconds before the first busy poll
};

// Result masks of the state machine: bit s = socket s failed, bit 4 + s as
// well when socket s timed out; 0xFF = the whole operation failed.
enum { SM_RESULT_FAILED = 0xFF };

// Operations of ZB_StartOp (DEV_OP_E codes).
enum { ZB_OP_BLANKCHECK = 1, ZB_OP_PROGRAM = 3, ZB_OP_VERIFY = 5 };

class NANDHardwareAPI {
public:
    // Takes a block of the driver's size from LM_Phapi's pool and builds the
    // driver in it; NULL when the pool refused (its error is then raised).
    static NANDHardwareAPI* CreateObj();
    // Runs the destructor (which restores the hardware defaults) and gives
    // the block back to the pool. The driver must be the pool's last block.
    void DeleteObj();

    NANDHardwareAPI();
    // The host's ExceptionThrow never returns; on the simulated host it
    // unwinds, so a failing restore may leave the destructor that way.
    virtual ~NANDHardwareAPI() noexcept(false);

    // 1 when api is NULL (the caller raises 552 "NandAPI initialize
    // failed"); else 0 after fetching the registers, detecting the FPGA and,
    // on an accelerated FPGA, passing the register and block-RAM tests.
    int Initialize(FlashProgAPI* api, bool legacy_pins);
    void RestoreHWDefaults();

    // --- Pins ---
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dut_mask);
    void ExtPinEnable(bool on);
    void SetCLE(bool on);
    void SetALE(bool on);

    // --- CPU-driven bus cycles ---
    // One command cycle on all enabled sockets: CLE high, the command on the
    // gang port, CLE low.
    void CommandCycle(uint16_t cmd);
    // One address cycle in which socket s receives value s.
    void AddrWriteSet(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3);
    // One legacy-mode data-pin cycle (nothing outside legacy mode).
    void SetDataPins(uint16_t value, bool write);
    void DataWriteBuff8(const uint8_t* buf, uint32_t count);
    void DataWriteBuff16(const uint16_t* buf, uint32_t count);
    // count compare read cycles; bit s = socket s differed at least once
    // (in the bits the compare-mask register does not mask).
    uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t count);
    uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t count);
    // Compare with bit-error counting: the mask of sockets whose differing
    // bits exceed allowed; result[s] (when result is given) = the element at
    // which the allowance was first exceeded | the count << 24.
    uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t count, uint32_t allowed, uint32_t result[4]);
    uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t count, uint32_t allowed, uint32_t result[4]);
    // One compare read: expected value to the compare port, mismatch flags
    // from the gang port.
    uint16_t CompareRead(uint16_t expected);
    // The value socket s returned in the last read or compare cycle.
    uint16_t DutDataGet(unsigned s);

    // --- Queries ---
    bool SpeedUpInstalled() const { return m_accelerated; }
    bool IsDUTSpecificCESupported() const { return m_accelerated && m_FPGA_revision >= 5; }
    bool IsZBSupported() const { return m_ZB_revision >= 2; }
    uint16_t FPGAVersion() const { return m_FPGA_version; }
    uint8_t FPGARevision() const { return m_FPGA_revision; }
    uint8_t ZBRevision() const { return m_ZB_revision; }
    uint8_t DataWidth() const { return m_data_width; }

    // Addresses StdNand writes itself (the address sequence with external
    // interrupts masked, the per-socket data cycles).
    bus_addr_t GangSktAddr() const { return m_gang_skt_p; }
    bus_addr_t GangCmpAddr() const { return m_gang_cmp_p; }
    bus_addr_t LaneRegAddr(unsigned s) const { return s < 4 ? m_lane_p[s] : 0; }
    bus_addr_t StrobeRegAddr() const { return m_strobe_p; }
    bus_addr_t NandModeRegAddr() const { return m_nand_mode_p; }
    bus_addr_t SingleSktAddr() const { return m_single_skt_p; }

    // --- State machine (accelerated FPGAs; the callers check SpeedUpInstalled) ---
    void SM_InitNandParameters(const NAND_API_PARMS* p);
    void SetFPGADefaults();
    void SM_Clear();
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void SM_SetInterleavedVerify(bool on);
    void SM_SetNandAddr(const uint32_t words[5], bool set);
    // Copies a page into the first or second page buffer; returns the bus
    // address after the last word written.
    bus_addr_t CopyData2BRAM(const void* src, bool second, uint32_t bytes);
    void SM_DataWriteBuff8(uint32_t count, bool second);
    int SM_DataCompareBuff8(uint32_t count, bool second, bool first_form);
    uint32_t SM_ProgData_GetResult();
    uint32_t SM_VerData_GetResult();
    // SM_BITERR_REG: 4 bits per socket, the differing bits of the last
    // compared page.
    uint32_t SM_BitErrorsGet();

    // --- Stream engine (Zip-Burst FPGA) ---
    void ZB_StartOp(int op, uint32_t count, uint32_t byte_addr, bool first_form, bool set_stream_count,
                    bool second);
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageLoad(bool buffer);
    void SD_MassStorageSetNumPages(int pages);
    void ZB_MassStorageSetAddrWrapMode(bool on);
    void ZB_MassStorageSetBRAMAddr(uint32_t addr);
    int ZB_MassStorageGetCurrentBRAMBuffer();
    void ZB_SetBRAM_Mux(int mux);
    void ZB_DataInputSel(int input);
    void ZB_CopyBRAMBuffer(void* dst, uint32_t bytes, uint32_t byte_addr, bool set_stream_count);
    void ZB_Reset();

    // Forwards its four arguments to the host's ExceptionThrow.
    void ExceptionThrow(uint32_t code, uint32_t line, const char* file, const char* text);

    // The register test's pattern table: it advances by 1000 with every test
    // and keeps its values for the life of the module.
    static const uint16_t* FPGARegisterTestPatterns();

private:
    NANDHardwareAPI(const NANDHardwareAPI&);
    NANDHardwareAPI& operator=(const NANDHardwareAPI&);

    bus_addr_t HostReg(uint32_t id);
    void FPGARegisterTest();
    void FPGATest_BRAM();
    void WaitOneTick();
    bus_addr_t SecondBuffer() const;
    uint32_t BufferBytes(bool second) const;
    void SmStartCount(uint32_t count, bool second);
    void SmPulseReset();
    uint16_t CompareCounting(const uint8_t* buf, uint32_t count, unsigned width, uint32_t allowed,
                             uint32_t result[4]);
    void Fail(uint32_t code, uint32_t line, const char* text);

    // Host ports and registers.
    bus_addr_t m_single_skt_p;    // 16-bit single-socket data port
    bus_addr_t m_gang_skt_p;      // 16-bit gang data port
    bus_addr_t m_gang_cmp_p;      // 16-bit gang compare port
    bus_addr_t m_pin_ctrl_p;      // 32-bit pin register
    bus_addr_t m_lane_p[4];       // 16-bit lane registers
    bus_addr_t m_dut_data_p[4];   // 16-bit DUT data registers
    bus_addr_t m_strobe_p;        // 16-bit strobe register
    bus_addr_t m_nand_mode_p;     // 16-bit NAND mode register
    bus_addr_t m_route_p;         // 16-bit routing register (upper half of HW_REG_OSC_FREQ)
    bus_addr_t m_cfg8_p;          // 32-bit configuration register 8
    bus_addr_t m_cfg9_p;          // 16-bit configuration register 9
    bus_addr_t m_fpga_ctrl_b_p;   // 16-bit FPGA control register B
    // State-machine registers.
    bus_addr_t m_SM_CTRL_REG;
    bus_addr_t m_SM_MODE_REG;
    bus_addr_t m_SM_COUNT_REG;
    bus_addr_t m_SM_COMP_Q_REG;
    bus_addr_t m_SM_DATA_MASK_REG;
    bus_addr_t m_SM_PIN_MASK_REG;
    bus_addr_t m_SM_PIN_FLAGS_REG;
    bus_addr_t m_SM_PIN_ROUTE_REG;
    bus_addr_t m_SM_BITERR_REG;
    bus_addr_t m_SM_EXT_PIN_REG;
    bus_addr_t m_SM_BUSYWAIT_REG;
    bus_addr_t m_SM_START_ADDR_REG;
    bus_addr_t m_ZB_BRAM_ADDR_REG;
    // Block RAM windows.
    bus_addr_t m_FPGA_BRAM_p;
    bus_addr_t m_FPGA_BRAM2_p;
    bus_addr_t m_FPGA_BRAM3_p;
    // Stream engine and board timer.
    bus_addr_t m_ZB_CTRL_REG;
    bus_addr_t m_ZB_STREAM_COUNT_A_REG;
    bus_addr_t m_ZB_STREAM_COUNT_B_REG;
    bus_addr_t m_ZB_STREAM_RAM_p;
    bus_addr_t m_board_timer_p;

    uint32_t m_bram_half_size;
    uint32_t m_data_mask;
    uint32_t m_sm_pin_mask;
    uint32_t m_sm_pin_flags;
    uint32_t m_ale_mask;
    uint32_t m_cle_mask;
    uint32_t m_bram2_offset;
    FlashProgAPI* m_flashapi_p;
    PIN_NAME_E m_pin_ce;
    PIN_NAME_E m_pin_we;
    PIN_NAME_E m_pin_oe;
    PIN_NAME_E m_pin_ale;
    PIN_NAME_E m_pin_cle;
    uint16_t m_FPGA_version;
    uint8_t m_FPGA_revision;
    uint8_t m_ZB_revision;
    uint8_t m_data_width;
    bool m_legacy_pins;
    bool m_accelerated;
    // The mode register's interleaved-verify bit as last set: the program
    // result then carries the compare queue.
    bool m_interleaved_verify;
    // The registers have been fetched (Initialize ran with a host).
    bool m_regs_valid;
};

// 1 << (pin - 160) for the FPGA pins 160..191, else 0.
uint32_t GetAdxRegValue(uint32_t pin);

#endif
