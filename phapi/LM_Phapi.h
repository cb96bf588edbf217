// Programmer hardware-access object.
//
// One instance, theLM_Phapi, gathers what every algorithm needs besides its
// device logic: the host's register and port addresses, the controller
// board type and FPGA wait states, the active-socket masks, a small pool of
// aligned memory for the algorithm object, the NAND driver and the scheme,
// per-socket failure records, event-log posting and the fatal-error path.
//
// DUT n is socket 5 - n; socket index s (0..3) is DUT s + 1, host socket
// 4 - s. Register "pointers" are bus addresses, reached through RegBus.
#ifndef PHAPI_LM_PHAPI_H
#define PHAPI_LM_PHAPI_H

#include <stdint.h>

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "RegBus.h"

class BadBlockMgr;
class SvAlgorithm;

enum { MAX_SOCKET_NUM = 4 };

// Board types.
enum { BOARD_TYPE_UNKNOWN = 0, BOARD_TYPE_CS3 = 1, BOARD_TYPE_CS0 = 2 };

// Controller memory map: the internal memory map base is the upper 16 bits
// of SPR 638; the memory controller's chip-select registers sit at these
// offsets from it.
enum {
    IMMR_SPR = 638,
    MEMC_BR0 = 0x100,
    MEMC_OR0 = 0x104,
    MEMC_BR3 = 0x118,
    MEMC_OR3 = 0x11C
};
const uint32_t FPGA_CS_BASE = 0xFA400000u;   // the FPGA's chip-select base
const uint32_t MEMC_BASE_MASK = 0xFFF00000u;
const uint32_t MEMC_OR_WS_MASK = 0x000000F0u;  // wait states, bits 4-7
const uint32_t MEMC_OR_PATCH_BIT = 0x00008000u;

// Control register A.
const uint16_t CTRL_A_ACTIVE_DUT_MASK = 0xF000;   // bits 12-15
const uint16_t CTRL_A_READ_DUT_MASK = 0x0300;     // bits 8-9
const uint16_t CTRL_A_BYTE_SWAP = 0x0800;
// Control register B.
const uint16_t CTRL_B_SINGLE_SKT = 0x0200;
const uint16_t CTRL_B_GNG_WS = 0x0080;
const uint16_t CTRL_B_OSC_ENABLE = 0x1000;
// NAND mode register.
const uint16_t NAND_MODE_LEGACY = 0x0010;
const uint16_t NAND_MODE_ADDR_SHIFT = 0x0002;
const uint16_t NAND_MODE_ADDR_SHIFT32 = 0x0400;

// Buffer pool. Blocks start on an 8-byte boundary, which holds any of the
// objects placed there (their 64-bit members on the 32-bit controller, their
// pointers on a 64-bit host).
enum { PS_HEAP_SIZE = 14336, PS_MAX_ELEMENTS = 14 };
const unsigned PS_ALIGN = 8;

struct SocketFailRecord {
    AlgorithmTypes::DEV_OP_E op;   // DEV_OP_NONE: no failure
    uint64_t address;
};

typedef void (*LMInitCallback)();
enum { LM_MAX_INIT_CALLBACKS = 10 };

class LM_Phapi {
public:
    LM_Phapi();

    void Initialize();
    static void LMRegisterAPI(FlashProgAPI* api);
    // The scheme that registered itself from its Initialize.
    static void RegisterAPI(BadBlockMgr* mgr) { m_BBMgr_p = mgr; }

    void SetFPGAAccessWS(int ws);
    void SetNandLegacyMode(bool on);
    uint16_t ActiveDUTMaskGet();
    uint16_t ActiveSocketMaskGet();
    uint16_t FPGAVerGet();
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int n);
    bool ActiveReadDUTGet(uint16_t* dut);
    bool ActiveReadSocketGet(uint16_t* skt);
    void SetGangSktMode(uint16_t mask);
    void SetSingleSktMode(uint16_t dut);
    void SetGNGWSBit(bool on);
    void ScopePinSet(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    bus_addr_t SingleSktBaseAddrGet() const { return m_single_skt_base_p; }
    bus_addr_t GangSktBaseAddrGet() const { return m_gang_skt_base_p; }
    uint32_t ClockMS();

    // Pool of aligned memory; blocks go back in reverse order of allocation.
    void* AlignedBufGet(unsigned size);
    void AlignedBufFree(void* p);

    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t address);
    void SocketFailStatusClear();
    void SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);

    // With a registered host: the host's ExceptionThrow (does not return).
    // Without one: prints the error on the debug console and returns.
    void ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text);

    void InitCallbackSet(LMInitCallback cb);

    int BoardType() const { return m_board_type; }
    int FpgaWaitStates() const { return m_fpga_ws; }
    bool DebugToEvtLog() const { return m_debug_to_evtlog; }

    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static BadBlockMgr* m_BBMgr_p;
    static SvAlgorithm* m_SvAlg_p;

    // What the loader does when it loads the module afresh: the globals get
    // their initial values again (the pool empty, no host registered).
    static void ResetGlobals();

private:
    bus_addr_t OptionRegAddr() const;

    int m_fpga_ws;
    int m_board_type;
    bus_addr_t m_reg_ctrl_a_p;      // u16, HW_REG_FPGA_CTRL_A
    bus_addr_t m_reg_ctrl_b_p;      // u16, HW_REG_FPGA_CTRL_B
    bus_addr_t m_reg_cfg8_p;        // u32, HW_REG_CFG_8
    bus_addr_t m_reg_osc_p;         // u32, HW_REG_OSC_FREQ
    bus_addr_t m_reg_nand_mode_p;   // u16, HW_REG_NAND_MODE
    bus_addr_t m_reg_fpga_ver_p;    // u32, HW_REG_FPGA_VERSION
    bus_addr_t m_scope_reg_p;       // u16, register 6's 64 KB page + 0xC
    bus_addr_t m_single_skt_base_p;
    bus_addr_t m_gang_skt_base_p;
    bus_addr_t m_gang_skt_cmp_p;
    bus_addr_t m_gang_skt_mask_p;
    bool m_debug_to_evtlog;
    SocketFailRecord m_skt_fail[MAX_SOCKET_NUM];
    bus_addr_t m_immr;              // internal memory map base
    uint32_t m_last_ticks;
    uint32_t m_tick_wraps;
};

extern LM_Phapi theLM_Phapi;

// Buffer pool globals.
extern uint8_t PsHeapBuff[PS_HEAP_SIZE];
extern uint8_t* pPsElements[PS_MAX_ELEMENTS];
extern uint32_t pPSCurPtrNum;

// Raises a fatal error through the registered host; used with code 32 for
// "assert failed: " texts. Does not return when a host is registered.
void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* text);

// Posts a text to the event log, one line per line end; lines longer than
// 85 characters go out in pieces of 85.
void Post2EvtLog(const char* text);

// Allocation tracking, for debugging.
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
uint16_t MallocInfoCount();

// Formats into a 1000-byte buffer; to the event log when the host asked for
// debug messages there, else to the debug console.
void zn_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Free wrappers: lazy Initialize, then theLM_Phapi's method.
uint16_t ActiveSocketMaskGet();
uint16_t ActiveDUTMaskGet();
void ScopePinSet(bool on);
int SysEvtChk();
bus_addr_t SingleSktBaseAddrGet();
bus_addr_t GangSktBaseAddrGet();

#endif
