// The simulated FPGA NAND engine.
//
// Serves, at the board's FPGA range (B = kFpgaBase), the registers and ports
// the host hands out (BoardMap.h) and the state-machine block, page RAM and
// address RAM (FpgaRegs.h); at the stream block (0xFA800000) the stream
// engine's registers and the stream RAM. It drives four NandPort sockets the
// way the FPGA drives the sockets' pins:
//
//  - CPU-driven cycles: a write to the gang port is a command latch on every
//    enabled socket when the pin register's CLE bit is high, an address
//    latch when ALE is high (each socket takes its lane register when the
//    strobe register holds 0xFFFF), otherwise a data cycle. A read of the
//    gang port is one read cycle on every enabled socket: it fills the DUT
//    data registers and answers one mismatch bit per socket against the
//    compare port, under the compare-mask register (a set mask bit is not
//    compared). A socket is enabled when it is active (control register A
//    bits 12-15, which the host's socket state drives) and its CE is low.
//  - The state machine runs a page program or compare from a page buffer
//    (or, on the Zip-Burst FPGA, from the stream RAM) on all enabled
//    sockets, one block transfer per socket. It runs the chips at the start
//    and shows busy for a few reads of SM_CTRL_REG; the operation counts as
//    in use until the CPU has read SM_CTRL_REG showing it finished. Writing
//    the page buffer or address set of an operation in use, a start while
//    one is in use, and CPU cycles on the NAND bus meanwhile are model
//    errors.
//    A program sends 0x80, the address set's cycles, the page and 0x10,
//    waits for ready and reads the status (0x70); a failed status or no
//    ready in time sets the socket's time-out bit. A compare sends 0x00, the
//    address cycles and, with the two-byte read mode bit, 0x30, waits for
//    ready and reads the page back; the two compare starts (first and
//    second form) run the same sequence on the parts this board carries.
//  - The stream engine loads 512-byte units from the host's image stream
//    (a StreamSource) into the stream RAM at its load address.
//
// Model errors are what real silicon would get wrong silently or what the
// driver must never do; each is recorded with a text that says what
// happened, and in strict mode thrown as std::runtime_error.
#ifndef SIM_FPGA_FPGANAND_H
#define SIM_FPGA_FPGANAND_H

#include <stdint.h>

#include <string>
#include <vector>

#include "NandPort.h"
#include "SimBus.h"

namespace sim {

enum class FpgaClass { Standard, Tsop16, Accelerated, NandZB };

struct FpgaConfig {
    // What the version register reads; the class and revision follow from it
    // (bits 0-15 version, bits 24-31 revision).
    uint32_t version_word = 0x0200F112u;
    unsigned bus_width = 16;        // the sockets' data bus, 8 or 16
    // Board wiring of the sockets' strobes: FPGA pins (160..191) of ALE and
    // CLE, and the host pin that is the sockets' CE outside legacy mode.
    uint32_t ale_pin = 188;
    uint32_t cle_pin = 189;
    uint32_t ce_pin = 8;
    unsigned sm_busy_reads = 1;     // reads of SM_CTRL_REG that show busy after a start
    unsigned sm_ready_polls = 100000;  // ready polls per socket before a time-out
    unsigned stream_busy_reads = 1; // reads of ZB_CTRL_REG that show busy after a load
    bool strict = false;            // a model error throws

    static FpgaConfig Standard(uint16_t version = 0x000A);
    static FpgaConfig Tsop16();
    static FpgaConfig Accelerated(uint8_t revision = 6, uint16_t version = 0xF111);
    static FpgaConfig NandZB(uint8_t revision = 2);

    FpgaClass Class() const;
    uint16_t Version() const { return static_cast<uint16_t>(version_word & 0xFFFF); }
    uint8_t Revision() const { return static_cast<uint8_t>(version_word >> 24); }
};

const char* FpgaClassName(FpgaClass c);

// The host's side of the Zip-Burst image stream.
class StreamSource {
public:
    virtual ~StreamSource() {}
    // Copies len bytes of the host's image stream, from byte position pos of
    // the image, into dst. Returns the bytes copied; fewer means the stream
    // failed there (the engine raises its error flag).
    virtual uint32_t StreamRead(uint64_t pos, uint8_t* dst, uint32_t len) = 0;
};

struct FpgaCounters {
    uint64_t command_cycles = 0;
    uint64_t address_cycles = 0;
    uint64_t data_in_cycles = 0;     // CPU-driven, per socket
    uint64_t data_out_cycles = 0;    // CPU-driven, per socket
    uint64_t data_pin_accesses = 0;  // legacy data-pin accesses (no NAND cycle)
    uint64_t sm_programs = 0;
    uint64_t sm_compares = 0;
    uint64_t sm_bytes_to_chips = 0;    // page bytes the state machine sent, all sockets
    uint64_t sm_bytes_from_chips = 0;  // page bytes the state machine read back, all sockets
    uint64_t sm_block_transfers = 0;   // DataInBlock/DataOutBlock calls
    uint64_t stream_units = 0;         // 512-byte units loaded from the host stream
};

class FpgaNand : public BusDevice {
public:
    explicit FpgaNand(const FpgaConfig& cfg = FpgaConfig());
    ~FpgaNand() override;
    FpgaNand(const FpgaNand&) = delete;
    FpgaNand& operator=(const FpgaNand&) = delete;

    // Maps the FPGA at kFpgaBase and, on FPGAs with a state machine, the
    // stream block at 0xFA800000.
    void Attach(SimBus& bus);
    void Detach(SimBus& bus);

    const FpgaConfig& Config() const { return m_cfg; }
    FpgaClass Class() const { return m_class; }

    // --- The board around the FPGA ---
    void SetSocket(unsigned s, NandPort* chip);
    NandPort* Socket(unsigned s) const { return s < 4 ? m_chip[s] : nullptr; }
    // The host switched socket index s on or off (control register A).
    void SetActive(unsigned s, bool active);
    // A host pin changed level: the CE pin, and the levels control register
    // B mirrors (pins 8/4, 225-228, 26).
    void HostPin(uint32_t pin, uint32_t level);
    void SetPower(bool on);

    // --- Stream engine: the host side ---
    void SetStreamSource(StreamSource* src) { m_stream_src = src; }
    // The host has positioned its image stream at byte position pos (a seek,
    // or the start of a job): the engine drops what the stream RAM held and
    // loads the configured number of units (16 after a reset) from pos into
    // the current stream buffer (buffer b starts at b x 0x2000).
    void StreamPosition(uint64_t pos);
    // Image position of the next unit the engine loads.
    uint64_t StreamCursor() const { return m_stream_cursor; }
    void SetStreamBuffer(int b) { m_stream_cur_buf = b != 0; }
    int StreamBuffer() const { return m_stream_cur_buf ? 1 : 0; }
    // Raises one of the stream engine's error flags (bit 11, 12 or 13).
    void InjectStreamError(uint32_t bit);

    // --- Faults ---
    // Stuck bits: a register at B + off reads with `ones` set and `zeros`
    // cleared; a page-RAM or address-RAM word at B + off stores them so (and
    // is then not handed out as plain memory).
    void InjectStuckBits(uint32_t off, uint32_t ones, uint32_t zeros);
    // The state machine never finishes a started operation.
    void InjectSmHang(bool on) { m_sm_hang = on; }
    // These sockets time out in every state-machine operation.
    void InjectSmTimeout(uint8_t duts) { m_sm_force_timeout = duts; }
    void ClearFaults();

    // --- What happened ---
    const std::vector<std::string>& Errors() const { return m_errors; }
    void ClearErrors() { m_errors.clear(); }
    const FpgaCounters& Counters() const { return m_counters; }
    std::string Summary() const;

    uint8_t EnabledMask() const;
    bool CeLow(unsigned s) const;
    uint32_t PinReg() const { return Reg(0x00, 32); }
    uint16_t Lane(unsigned s) const;
    uint32_t SmReg(uint32_t off) const;
    bool SmInUse() const { return m_op.in_use; }
    uint32_t StreamLoadAddr() const { return m_load_addr; }

    // --- BusDevice, at kFpgaBase ---
    uint32_t BusRead(uint32_t off, unsigned width) override;
    void BusWrite(uint32_t off, unsigned width, uint32_t value) override;
    uint8_t* BusMemory(uint32_t off, uint32_t len) override;

private:
    class StreamBlock;
    friend class StreamBlock;

    enum RamId { kRamNone = -1, kRamBram1, kRamBram3, kRamZb, kRamAddr, kRamStream };
    struct RamRef {
        RamId id = kRamNone;
        uint8_t* base = nullptr;
        uint32_t size = 0;
        uint32_t off = 0;   // offset of the access within the RAM
    };
    struct SmOp {
        bool in_use = false;
        unsigned busy_reads = 0;
        RamId ram = kRamNone;
        uint32_t off = 0;
        uint32_t len = 0;
        unsigned addr_set = 0;
        const char* what = "";
    };
    struct Stuck {
        uint32_t off;
        uint32_t ones;
        uint32_t zeros;
    };

    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    bool HasSm() const { return m_class == FpgaClass::Accelerated || m_class == FpgaClass::NandZB; }
    bool IsZb() const { return m_class == FpgaClass::NandZB; }

    uint32_t Reg(uint32_t off, unsigned width) const;
    void SetReg(uint32_t off, unsigned width, uint32_t v);
    uint32_t ApplyStuckRead(uint32_t off, uint32_t v) const;
    uint16_t CtrlB() const;

    uint32_t HostRead(uint32_t off, unsigned width);
    void HostWrite(uint32_t off, unsigned width, uint32_t v);
    uint32_t SmRead(uint32_t off);
    void SmWrite(uint32_t off, uint32_t v);

    bool Ram(uint32_t off, uint32_t len, RamRef* ref);
    void RamWrite(const RamRef& r, unsigned width, uint32_t v);
    bool OverlapsInUse(RamId id, uint32_t off, uint32_t len) const;
    bool StuckInRange(uint32_t off, uint32_t len) const;

    void UpdateCe();
    bool LegacyPins() const;
    uint32_t CleBit() const;
    uint32_t AleBit() const;
    uint16_t BusMask() const { return m_cfg.bus_width == 8 ? 0x00FF : 0xFFFF; }
    void CheckCpuCycle(const char* what);
    void GangWrite(uint16_t v);
    uint16_t GangRead(bool single, uint16_t* single_value);

    void SmCtrlWrite(uint32_t v);
    void SmReset();
    void SmStart(uint32_t start_bit);
    uint8_t AddrByte(unsigned set, unsigned k, unsigned s) const;
    bool WaitReady(NandPort* chip) const;
    // erased: every byte of the range is 0xFF (looked at once for all sockets).
    void SendPage(NandPort* chip, const RamRef& r, uint32_t bytes, unsigned bpu, bool erased, uint64_t tag);
    static bool RangeErased(const RamRef& r, uint32_t bytes);
    // expect_erased: the RAM's range is all 0xFF.
    bool ComparePage(NandPort* chip, const RamRef& r, uint32_t bytes, unsigned bpu, bool expect_erased, uint16_t mask,
                     unsigned* bits);
    void CheckStreamLoaded(uint32_t off, uint32_t len);

    uint32_t StreamRead(uint32_t off, unsigned width);
    void StreamWrite(uint32_t off, unsigned width, uint32_t v);
    void StreamLoad(unsigned units);

    FpgaConfig m_cfg;
    FpgaClass m_class;
    NandPort* m_chip[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_ce_low[4] = {false, false, false, false};
    uint32_t m_host_ce_level = 1;
    uint16_t m_pin_levels = 0;           // control register B's mirror bits
    uint16_t m_dut_data[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<uint8_t> m_regs;         // host registers and ports, big-endian
    // State machine.
    uint32_t m_sm_ctrl = 0;              // bits 16 and 17
    uint32_t m_sm_status = 0;            // bits 0-7 of the finished operation
    uint32_t m_sm_mode = 0;
    uint32_t m_sm_count = 0;
    uint32_t m_sm_compq = 0;
    uint32_t m_sm_data_mask = 0;
    uint32_t m_sm_pin_mask = 0;
    uint32_t m_sm_pin_flags = 0;
    uint32_t m_sm_route = 0;
    uint32_t m_sm_biterr = 0;
    uint32_t m_sm_ext_pin = 0;
    uint32_t m_sm_busywait = 0;
    uint32_t m_sm_start_addr = 0;
    SmOp m_op;
    bool m_sm_hang = false;
    uint8_t m_sm_force_timeout = 0;
    std::vector<uint8_t> m_bram1, m_bram3, m_zbram, m_addr_ram;
    std::vector<uint8_t> m_scratch;
    // Stream engine.
    StreamBlock* m_stream_block;
    StreamSource* m_stream_src = nullptr;
    uint32_t m_zb_ctrl = 0;              // writable bits: wrap, pages, multiplexer
    uint32_t m_zb_status = 0;            // error bits 11-13
    unsigned m_zb_busy_reads = 0;
    bool m_stream_cur_buf = false;
    uint32_t m_stream_regs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t m_load_addr = 0;
    uint32_t m_addr_junk = 0;
    uint64_t m_stream_cursor = 0;
    std::vector<uint8_t> m_stream_ram;
    std::vector<uint8_t> m_stream_loaded;

    std::vector<Stuck> m_stuck;
    std::vector<std::string> m_errors;
    FpgaCounters m_counters;
};

}  // namespace sim

#endif
