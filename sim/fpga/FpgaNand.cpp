/*
 * Decodes bus accesses by offset into host registers, state-machine registers and RAMs, and turns
 * port accesses and state-machine starts into cycles on up to four NAND sockets. A start or a
 * stream load does all its work inside the write that triggers it; the busy bit afterwards is a
 * count of register reads. The CPU must poll SM_CTRL_REG until busy clears, because m_op keeps the
 * page buffer and address set marked as in use until then. UpdateCe and EnabledMask decide which
 * sockets see a cycle, for CPU and state machine alike. Misuse goes through Error, which records
 * it and throws in strict mode.
 */
#include "FpgaNand.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "BoardMap.h"
#include "FpgaRegs.h"

namespace sim {

namespace {

// Offsets below this are backed by the byte array m_regs; what lies above is decoded as a
// state-machine register or a RAM.
const uint32_t kHostRegsSize = 0x80;
const uint32_t kStreamBlockBase = 0xFA800000u;
// The mapping starts at the registers and ends with the last byte of the stream RAM, so one bus
// device serves both.
const uint32_t kStreamBlockSize = (ZB_STREAM_RAM - kStreamBlockBase) + ZB_PAGE_RAM_SIZE;
const uint32_t kStreamBufferBytes = 0x2000;   // one stream buffer: 16 units

// The position in this table is also the index into m_stream_regs, so reordering it moves the
// stored values.
const uint32_t kStreamRegAddr[8] = {ZB_STREAM_REG_224, ZB_STREAM_COUNT_A_REG, ZB_STREAM_REG_230,
                                    ZB_STREAM_REG_234, ZB_STREAM_REG_23C,     ZB_STREAM_COUNT_B_REG,
                                    ZB_STREAM_REG_248, ZB_STREAM_REG_24C};

// Each round clears the lowest set bit, so the loop runs once per set bit: 0b1100 becomes 0b1000,
// then 0, giving 2.
unsigned BitCount(uint32_t v)
{
    unsigned n = 0;
    while (v) {
        v &= v - 1;
        n++;
    }
    return n;
}

// The first byte ends up most significant: 12 34 with n = 2 gives 0x1234. n may be at most 4, or
// the leading bytes are shifted out of the result.
uint32_t GetBe(const uint8_t* p, unsigned n)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < n; i++)
        v = (v << 8) | p[i];
    return v;
}

// Stores the low n bytes of v, most significant first, and drops the rest: 0x12345 with n = 2 is
// stored as 23 45.
void PutBe(uint8_t* p, unsigned n, uint32_t v)
{
    for (unsigned i = 0; i < n; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// Besides naming registers for messages, this is SmRead's test of whether an offset holds a
// register, so a new register must be added here as well as in SmReg.
const char* SmRegName(uint32_t off)
{
    switch (off) {
    case SM_CTRL_REG: return "SM_CTRL_REG";
    case SM_MODE_REG: return "SM_MODE_REG";
    case SM_COUNT_REG: return "SM_COUNT_REG";
    case SM_COMP_Q_REG: return "SM_COMP_Q_REG";
    case SM_DATA_MASK_REG: return "SM_DATA_MASK_REG";
    case SM_PIN_MASK_REG: return "SM_PIN_MASK_REG";
    case SM_PIN_FLAGS_REG: return "SM_PIN_FLAGS_REG";
    case SM_PIN_ROUTE_REG: return "SM_PIN_ROUTE_REG";
    case SM_BITERR_REG: return "SM_BITERR_REG";
    case SM_EXT_PIN_REG: return "SM_EXT_PIN_REG";
    case SM_BUSYWAIT_REG: return "SM_BUSYWAIT_REG";
    case SM_START_ADDR_REG: return "SM_START_ADDR_REG";
    case ZB_BRAM_ADDR_REG: return "ZB_BRAM_ADDR_REG";
    default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration

FpgaConfig FpgaConfig::Standard(uint16_t version)
{
    FpgaConfig c;
    c.version_word = version;
    return c;
}

FpgaConfig FpgaConfig::Tsop16()
{
    FpgaConfig c;
    c.version_word = FPGA_VERSION_TSOP16;
    return c;
}

FpgaConfig FpgaConfig::Accelerated(uint8_t revision, uint16_t version)
{
    FpgaConfig c;
    // The revision goes into the top byte and the version into the low 16 bits: revision 2 with
    // version 0x1234 gives 0x02001234.
    c.version_word = (static_cast<uint32_t>(revision) << 24) | version;
    return c;
}

FpgaConfig FpgaConfig::NandZB(uint8_t revision)
{
    FpgaConfig c;
    c.version_word = (static_cast<uint32_t>(revision) << 24) | FPGA_VERSION_ZB;
    return c;
}

// Only the version decides the class; the revision picks features within it. A version not listed
// here counts as Standard.
FpgaClass FpgaConfig::Class() const
{
    uint16_t v = Version();
    if (v == FPGA_VERSION_ZB)
        return FpgaClass::NandZB;
    if (v == FPGA_VERSION_ACCEL_A || v == FPGA_VERSION_ACCEL_B)
        return FpgaClass::Accelerated;
    if (v == FPGA_VERSION_TSOP16)
        return FpgaClass::Tsop16;
    return FpgaClass::Standard;
}

const char* FpgaClassName(FpgaClass c)
{
    switch (c) {
    case FpgaClass::Standard: return "standard";
    case FpgaClass::Tsop16: return "Nandx16 TSOP";
    case FpgaClass::Accelerated: return "accelerated";
    case FpgaClass::NandZB: return "Nand-ZB";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// The stream block at 0xFA800000: the stream engine's registers and the
// stream RAM as the CPU sees them.

class FpgaNand::StreamBlock : public BusDevice {
public:
    // Keeps a reference to the FpgaNand that created it and holds no state of its own. That object
    // also deletes it, so the reference stays valid for its whole life.
    explicit StreamBlock(FpgaNand& f) : m_f(f) {}
    uint32_t BusRead(uint32_t off, unsigned width) override { return m_f.StreamRead(off, width); }
    void BusWrite(uint32_t off, unsigned width, uint32_t v) override { m_f.StreamWrite(off, width, v); }
    uint8_t* BusMemory(uint32_t off, uint32_t len) override
    {
        uint32_t ram = ZB_STREAM_RAM - kStreamBlockBase;
        // Registers are refused as plain memory because reading them must go through BusRead: a
        // read of ZB_CTRL_REG counts the busy state down.
        if (!m_f.IsZb() || off < ram || off - ram + len > ZB_PAGE_RAM_SIZE)
            return nullptr;
        return &m_f.m_stream_ram[off - ram];
    }

private:
    FpgaNand& m_f;
};

FpgaNand::FpgaNand(const FpgaConfig& cfg)
    : m_cfg(cfg), m_class(cfg.Class()), m_regs(kHostRegsSize, 0), m_stream_block(new StreamBlock(*this))
{
    // SetReg is used directly because HostWrite refuses writes to the version register.
    SetReg(kRegFpgaVersion, 32, m_cfg.version_word);
    // A RAM vector left empty here means that this FPGA does not have that RAM; Ram() skips areas
    // of size zero, and accesses there are then reported.
    if (IsZb()) {
        m_zbram.assign(ZB_PAGE_RAM_SIZE, 0);
        m_stream_ram.assign(ZB_PAGE_RAM_SIZE, 0);
        // One flag per byte of the stream RAM, so that CheckStreamLoaded can tell loaded bytes
        // from bytes that are merely zero.
        m_stream_loaded.assign(ZB_PAGE_RAM_SIZE, 0);
    } else if (HasSm()) {
        m_bram1.assign(FPGA_BRAM_BYTES, 0);
        if (m_cfg.Revision() >= FPGA_REVISION_BRAM3)
            m_bram3.assign(FPGA_BRAM_BYTES, 0);
    }
    if (HasSm())
        m_addr_ram.assign(FPGA_ADDR_RAM_WORDS * 4, 0);
    // After power-on the stream engine holds 16 units per stream buffer.
    m_zb_ctrl = (16u - 1) << ZB_CTRL_PAGES_SHIFT;
    // Strobe pins idle high.
    m_pin_levels = CTRL_B_LEVEL_P8;
}

FpgaNand::~FpgaNand() { delete m_stream_block; }

void FpgaNand::Attach(SimBus& bus)
{
    bus.Map(kFpgaBase, kFpgaSize, this, "FPGA NAND engine");
    // The condition is the state machine, not the stream engine: where the engine is absent,
    // StreamRead and StreamWrite still receive the access and report it.
    if (HasSm())
        bus.Map(kStreamBlockBase, kStreamBlockSize, m_stream_block, "FPGA stream engine");
}

void FpgaNand::Detach(SimBus& bus)
{
    bus.Unmap(this);
    bus.Unmap(m_stream_block);
}

void FpgaNand::Error(const char* fmt, ...)
{
    // A message longer than 255 characters is cut, not overrun, by vsnprintf.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    std::string text = std::string("FPGA (") + FpgaClassName(m_class) + "): " + buf;
    m_errors.push_back(text);
    // The text is stored before the throw, so the error list has it in strict mode too. Code after
    // an Error call runs only in non-strict mode, which is why callers go on to return a value or
    // clamp a length.
    if (m_cfg.strict)
        throw std::runtime_error(text);
}

std::string FpgaNand::Summary() const
{
    char buf[512];
    std::snprintf(buf, sizeof(buf),
                  "FPGA %s 0x%08X: cmd %llu, addr %llu, data in %llu, data out %llu, SM programs %llu, "
                  "SM compares %llu, SM bytes to chips %llu, from chips %llu, stream units %llu, errors %zu",
                  FpgaClassName(m_class), static_cast<unsigned>(m_cfg.version_word),
                  static_cast<unsigned long long>(m_counters.command_cycles),
                  static_cast<unsigned long long>(m_counters.address_cycles),
                  static_cast<unsigned long long>(m_counters.data_in_cycles),
                  static_cast<unsigned long long>(m_counters.data_out_cycles),
                  static_cast<unsigned long long>(m_counters.sm_programs),
                  static_cast<unsigned long long>(m_counters.sm_compares),
                  static_cast<unsigned long long>(m_counters.sm_bytes_to_chips),
                  static_cast<unsigned long long>(m_counters.sm_bytes_from_chips),
                  static_cast<unsigned long long>(m_counters.stream_units), m_errors.size());
    return buf;
}

// ---------------------------------------------------------------------------
// The board around the FPGA

void FpgaNand::SetSocket(unsigned s, NandPort* chip)
{
    if (s > 3)
        return;
    m_chip[s] = chip;
    // CE is noted as high for the new chip, so that UpdateCe sees a change if CE is low now and
    // passes it on. Without this a chip put in while CE is low would not be told.
    m_ce_low[s] = false;
    UpdateCe();
}

void FpgaNand::SetActive(unsigned s, bool active)
{
    if (s > 3)
        return;
    uint32_t a = Reg(kRegCtrlA, 16);
    // Control register A keeps the active flags in bits 12 to 15, so socket 2 is bit 14.
    // EnabledMask reads them back with the same shift.
    uint32_t bit = 1u << (12 + s);
    SetReg(kRegCtrlA, 16, active ? (a | bit) : (a & ~bit));
}

void FpgaNand::HostPin(uint32_t pin, uint32_t level)
{
    uint16_t bit = 0;
    // These pins have their level mirrored in control register B; pins 8 and 4 share one bit, so
    // the last of them to be set decides it. Other pins leave bit at 0 and change no level.
    switch (pin) {
    case 8:
    case 4: bit = CTRL_B_LEVEL_P8; break;
    case 225: bit = CTRL_B_LEVEL_P225; break;
    case 226: bit = CTRL_B_LEVEL_P226; break;
    case 227: bit = CTRL_B_LEVEL_P227; break;
    case 228: bit = CTRL_B_LEVEL_P228; break;
    case 26: bit = CTRL_B_LEVEL_P26; break;
    default: break;
    }
    if (bit)
        m_pin_levels = static_cast<uint16_t>(level ? (m_pin_levels | bit) : (m_pin_levels & ~bit));
    // Tested apart from the switch, since the configured CE pin may also be one of the mirrored
    // pins and then needs both effects.
    if (pin == m_cfg.ce_pin) {
        m_host_ce_level = level ? 1 : 0;
        UpdateCe();
    }
}

void FpgaNand::SetPower(bool on)
{
    for (unsigned s = 0; s < 4; s++)
        if (m_chip[s])
            m_chip[s]->SetPower(on);
}

// This mode bit changes the meaning of the pin register: CLE, ALE and CE are taken from fixed
// legacy bits, and the socket ports can drive data pins instead of NAND cycles.
bool FpgaNand::LegacyPins() const { return (Reg(kRegNandMode, 16) & NAND_MODE_LEGACY_PINS) != 0; }

uint32_t FpgaNand::CleBit() const
{
    if (LegacyPins())
        return PIN_CTRL_LEGACY_CLE;
    // The bit number is the distance from the first pin: FPGA_PIN_FIRST + 2 gives 0x4. A pin
    // outside the range gives 0, so CLE is then never seen as high.
    return m_cfg.cle_pin >= FPGA_PIN_FIRST && m_cfg.cle_pin <= FPGA_PIN_LAST ? 1u << (m_cfg.cle_pin - FPGA_PIN_FIRST)
                                                                             : 0;
}

uint32_t FpgaNand::AleBit() const
{
    if (LegacyPins())
        return PIN_CTRL_LEGACY_ALE;
    // Same mapping as for CLE; 0 again means that no bit of the pin register raises ALE.
    return m_cfg.ale_pin >= FPGA_PIN_FIRST && m_cfg.ale_pin <= FPGA_PIN_LAST ? 1u << (m_cfg.ale_pin - FPGA_PIN_FIRST)
                                                                             : 0;
}

bool FpgaNand::CeLow(unsigned s) const { return s < 4 && m_ce_low[s]; }

// CE of DUT s: in legacy mode bit s of the pin register; with the per-DUT
// pins enabled the CE group of SM_EXT_PIN_REG; otherwise the host's CE pin.
// 1 is high (not asserted) in every form.
void FpgaNand::UpdateCe()
{
    // The per-DUT CE pins count only on an accelerated FPGA of a late enough revision with the
    // enable bit set in control register B. The legacy test below comes first and overrides them.
    bool ext = m_class == FpgaClass::Accelerated && m_cfg.Revision() >= FPGA_REVISION_DUT_CE &&
               (Reg(kRegCtrlB, 16) & CTRL_B_EXT_PINS_ENABLE);
    for (unsigned s = 0; s < 4; s++) {
        bool high;
        if (LegacyPins())
            high = (Reg(kRegPinCtrl, 32) & (1u << s)) != 0;
        else if (ext)
            high = (m_sm_ext_pin & (1u << (SM_EXT_SHIFT_P8 + s))) != 0;
        else
            high = m_host_ce_level != 0;
        bool low = !high;
        // Chips are told of changes only, so this can be called after any register write without
        // sending them repeated CE levels.
        if (low != m_ce_low[s]) {
            m_ce_low[s] = low;
            if (m_chip[s])
                m_chip[s]->SetChipEnable(low);
        }
    }
}

// A socket takes part in a cycle when it holds a chip, its active bit is set and its CE is low.
// Callers rely on the first condition: for a set bit they use m_chip[s] without a null test.
uint8_t FpgaNand::EnabledMask() const
{
    uint32_t active = Reg(kRegCtrlA, 16) >> 12;
    uint8_t m = 0;
    for (unsigned s = 0; s < 4; s++)
        if (m_chip[s] && (active & (1u << s)) && m_ce_low[s])
            m = static_cast<uint8_t>(m | (1u << s));
    return m;
}

// The lane registers are 16 bits wide and lie side by side, so the value of socket 3 is at
// kRegLane0 + 6.
uint16_t FpgaNand::Lane(unsigned s) const
{
    return s < 4 ? static_cast<uint16_t>(Reg(kRegLane0 + 2 * s, 16)) : 0;
}

// ---------------------------------------------------------------------------
// Faults

void FpgaNand::InjectStuckBits(uint32_t off, uint32_t ones, uint32_t zeros)
{
    // The offset counts from B and is kept as given. Register reads look for exactly this offset,
    // while RAM cells are handled as the aligned 32-bit word around it: 0x1006 means the word at
    // 0x1004.
    m_stuck.push_back(Stuck{off, ones, zeros});
    RamRef r;
    if (Ram(off & ~3u, 4, &r)) {
        // The cell keeps its stuck bits from now on.
        uint8_t* p = r.base + r.off;
        PutBe(p, 4, (GetBe(p, 4) | ones) & ~zeros);
    }
}

void FpgaNand::InjectStreamError(uint32_t bit)
{
    // Bits 11 to 13 are the stream engine's error flags; other numbers are ignored. The flag stays
    // in m_zb_status until StreamPosition clears it.
    if (bit >= 11 && bit <= 13)
        m_zb_status |= 1u << bit;
}

void FpgaNand::ClearFaults()
{
    // Bits that were already forced into a RAM word keep their value until the word is written
    // again; only later writes and register reads are free of the fault.
    m_stuck.clear();
    m_sm_hang = false;
    m_sm_force_timeout = 0;
}

// Needed for registers only, as RAM words carry their stuck bits in the stored bytes. A bit in
// both masks reads as 0, because zeros is applied last.
uint32_t FpgaNand::ApplyStuckRead(uint32_t off, uint32_t v) const
{
    for (const Stuck& st : m_stuck)
        if (st.off == off)
            v = (v | st.ones) & ~st.zeros;
    return v;
}

// Tests whether the 4-byte cell and the range overlap anywhere: a cell at 0x1004 touches a 4-byte
// range from 0x1006, since 0x1008 > 0x1006 and 0x1004 < 0x100A.
bool FpgaNand::StuckInRange(uint32_t off, uint32_t len) const
{
    for (const Stuck& st : m_stuck)
        if (st.off + 4 > off && st.off < off + len)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Register file of the host registers (big-endian, as on the PowerPC's bus)

uint32_t FpgaNand::Reg(uint32_t off, unsigned width) const { return GetBe(&m_regs[off], width / 8); }

// Stores without range check or side effect: the caller must keep off + width / 8 within
// kHostRegsSize, and must call UpdateCe itself if the register influences CE.
void FpgaNand::SetReg(uint32_t off, unsigned width, uint32_t v) { PutBe(&m_regs[off], width / 8, v); }

uint16_t FpgaNand::CtrlB() const
{
    const uint16_t mirror = CTRL_B_LEVEL_P8 | CTRL_B_LEVEL_P225 | CTRL_B_LEVEL_P226 | CTRL_B_LEVEL_P227 |
                            CTRL_B_LEVEL_P228 | CTRL_B_LEVEL_P26;
    // The level bits come from the pins and the others from the register, so what the CPU writes
    // into a level bit does not read back.
    return static_cast<uint16_t>((Reg(kRegCtrlB, 16) & ~mirror) | (m_pin_levels & mirror));
}

// ---------------------------------------------------------------------------
// Bus access at B

uint32_t FpgaNand::BusRead(uint32_t off, unsigned width)
{
    const unsigned n = width / 8;
    // The whole access must fit: a 32-bit access at 0x7E ends at 0x82 and is not taken as a host
    // register.
    if (off + n <= kHostRegsSize)
        return ApplyStuckRead(off, HostRead(off, width));
    if ((off >= SM_CTRL_REG && off < 0x100) || off == ZB_BRAM_ADDR_REG) {
        if (width != 32) {
            Error("%u-bit read of the state-machine register at B + 0x%X (32 bits wide)", width, off);
            return 0xFFFFFFFFu;
        }
        // Stuck bits are laid over the value after SmRead has run, so the read's side effects,
        // such as the busy countdown, are the same with and without a fault.
        return ApplyStuckRead(off, SmRead(off));
    }
    // No ApplyStuckRead for RAM: InjectStuckBits and RamWrite keep the stuck bits in the memory
    // itself, where the state machine sees them too.
    RamRef r;
    if (Ram(off, n, &r))
        return GetBe(r.base + r.off, n);
    Error("%u-bit read at B + 0x%X: nothing there on this FPGA", width, off);
    return 0xFFFFFFFFu;
}

void FpgaNand::BusWrite(uint32_t off, unsigned width, uint32_t v)
{
    const unsigned n = width / 8;
    if (off + n <= kHostRegsSize) {
        HostWrite(off, width, v);
        return;
    }
    if ((off >= SM_CTRL_REG && off < 0x100) || off == ZB_BRAM_ADDR_REG) {
        if (width != 32) {
            Error("%u-bit write of the state-machine register at B + 0x%X (32 bits wide)", width, off);
            return;
        }
        SmWrite(off, v);
        return;
    }
    RamRef r;
    if (Ram(off, n, &r)) {
        RamWrite(r, width, v);
        return;
    }
    Error("%u-bit write of 0x%X at B + 0x%X: nothing there on this FPGA", width, v, off);
}

// Gives direct access to a range that lies wholly inside one RAM, or nullptr if it does not.
uint8_t* FpgaNand::BusMemory(uint32_t off, uint32_t len)
{
    RamRef r;
    if (!Ram(off, len, &r))
        return nullptr;
    // A damaged cell is not handed out as plain memory, so that every write
    // to it goes through the bus and keeps its stuck bits.
    if (StuckInRange(off, len))
        return nullptr;
    // The conflict is tested here because writes through the pointer do not pass RamWrite. Outside
    // strict mode the pointer is still returned.
    if (OverlapsInUse(r.id, r.off, len))
        Error("page RAM 0x%X..0x%X handed out for writing while the state machine's %s uses it", off,
              off + len - 1, m_op.what);
    return r.base + r.off;
}

// Fills *ref and returns true only if the whole range lies in one RAM that this FPGA has;
// otherwise *ref is left untouched.
bool FpgaNand::Ram(uint32_t off, uint32_t len, RamRef* ref)
{
    // Every bus access of the page and address RAMs comes here: plain tests,
    // in the order the areas are looked up.
    auto in = [&](uint32_t start, std::vector<uint8_t>& mem, RamId id, bool* fits) {
        const uint32_t size = static_cast<uint32_t>(mem.size());
        // off is compared with start before the subtraction, as the unsigned difference would wrap
        // for an offset below the area.
        if (size == 0 || off < start || off - start >= size)
            return false;
        *fits = len <= size - (off - start);
        // The access starts in this area but runs past its end. Returning true ends the search
        // over the areas, and fits, still false, becomes the result.
        if (!*fits)
            return true;
        ref->id = id;
        ref->base = mem.data();
        ref->size = size;
        ref->off = off - start;
        return true;
    };
    bool fits = false;
    if (in(FPGA_BRAM_OFF, m_bram1, kRamBram1, &fits) || in(FPGA_BRAM3_OFF, m_bram3, kRamBram3, &fits) ||
        in(ZB_BRAM_OFF, m_zbram, kRamZb, &fits) || in(FPGA_BRAM2_OFF, m_addr_ram, kRamAddr, &fits))
        return fits;
    return false;
}

bool FpgaNand::OverlapsInUse(RamId id, uint32_t off, uint32_t len) const
{
    // in_use stays set until SmRead reports the operation as finished, so a buffer counts as in
    // use up to that read, not up to a point in time.
    if (!m_op.in_use || len == 0)
        return false;
    if (id == kRamAddr) {
        // Of each address set only the first FPGA_ADDR_WORDS words matter; writes to the rest of
        // the set and to the other set do not conflict.
        uint32_t set = m_op.addr_set * FPGA_ADDR_SET_BYTES;
        return off < set + FPGA_ADDR_WORDS * 4 && off + len > set;
    }
    if (id != m_op.ram || m_op.len == 0)
        return false;
    // The operation's range may wrap at the end of its RAM: look at the
    // access relative to the operation's start.
    uint32_t size = id == kRamZb || id == kRamStream ? ZB_PAGE_RAM_SIZE : FPGA_BRAM_BYTES;
    // Distance from the operation's start, going round the RAM. With size 0x1000, an operation at
    // 0xF00 of length 0x200 and an access at 0x080, rel is 0x180, which is below 0x200: a
    // conflict.
    uint32_t rel = (off % size + size - m_op.off % size) % size;
    // The second test catches an access that begins before the operation and reaches into it: with
    // the same numbers, 4 bytes at 0xEFE give rel 0xFFE, and 0xFFE + 4 exceeds 0x1000.
    return rel < m_op.len || rel + len > size;
}

void FpgaNand::RamWrite(const RamRef& r, unsigned width, uint32_t v)
{
    const unsigned n = width / 8;
    // The conflict is reported before the store; outside strict mode the write then takes place
    // all the same.
    if (OverlapsInUse(r.id, r.off, n))
        Error("%s written at 0x%X while the state machine's %s uses it",
              r.id == kRamAddr ? "address set" : "page buffer", r.off, m_op.what);
    uint8_t* p = r.base + r.off;
    PutBe(p, n, v);
    // Stuck cells keep their bits: re-apply on the word that was touched.
    uint32_t ram_start = r.id == kRamBram1  ? FPGA_BRAM_OFF
                         : r.id == kRamBram3 ? FPGA_BRAM3_OFF
                         : r.id == kRamZb    ? ZB_BRAM_OFF
                                             : FPGA_BRAM2_OFF;
    // Stuck offsets count from B but r.off counts from the start of its RAM, so ram_start converts
    // between them. The tests pick words of this RAM that the write touched, even if only in part.
    for (const Stuck& st : m_stuck) {
        uint32_t word = st.off & ~3u;
        if (word >= ram_start && word - ram_start < r.size && word + 4 > ram_start + r.off &&
            word < ram_start + r.off + n) {
            uint8_t* w = r.base + (word - ram_start);
            PutBe(w, 4, (GetBe(w, 4) | st.ones) & ~st.zeros);
        }
    }
}

// ---------------------------------------------------------------------------
// Host registers and the socket ports

uint32_t FpgaNand::HostRead(uint32_t off, unsigned width)
{
    // Reading one of these three offsets is a NAND read cycle on the sockets, not a register read,
    // so a repeated read takes the next data from the chips.
    const bool port = off == kPortGangData || off == kPortSingleSkt || off == kPortSkt;
    if (port) {
        if (width != 16) {
            Error("%u-bit read of the 16-bit socket port at B + 0x%X", width, off);
            return 0xFFFFFFFFu;
        }
        // The gang port answers with the compare result, one bit per mismatching socket. The data
        // itself is kept in m_dut_data and read at kRegDutData0.
        if (off == kPortGangData)
            return GangRead(false, nullptr);
        uint16_t v = 0xFFFF;
        GangRead(true, &v);
        return v;
    }
    // These registers show what the last read cycle latched: two bytes per socket, socket 0 first.
    // A socket left out of that cycle still shows its older value.
    if (off >= kRegDutData0 && off < kRegDutData0 + 8) {
        uint8_t bytes[8];
        for (unsigned s = 0; s < 4; s++)
            PutBe(&bytes[2 * s], 2, m_dut_data[s]);
        uint32_t rel = off - kRegDutData0;
        if (rel + width / 8 > 8)
            return Reg(off, width);
        return GetBe(&bytes[rel], width / 8);
    }
    if (off == kRegCtrlB && width == 16)
        return CtrlB();
    return Reg(off, width);
}

void FpgaNand::HostWrite(uint32_t off, unsigned width, uint32_t v)
{
    const unsigned n = width / 8;
    const bool port = off == kPortGangData || off == kPortSingleSkt || off == kPortSkt;
    if (port) {
        if (width != 16) {
            Error("%u-bit write of the 16-bit socket port at B + 0x%X", width, off);
            return;
        }
        // A write to any of the three ports reaches every enabled socket; the ports differ only
        // when read.
        GangWrite(static_cast<uint16_t>(v));
        return;
    }
    // An overlap test, so a wide write that touches just one byte of the read-only span is refused
    // as a whole.
    if ((off < kRegFpgaVersion + 4 && off + n > kRegDutData0)) {
        // DUT data and version registers are read only.
        Error("%u-bit write of 0x%X to the read-only register at B + 0x%X", width, v, off);
        return;
    }
    SetReg(off, width, v);
    // Configuration register 9 holds its low 8 bits only.
    if (off <= kRegCfg9 && off + n > kRegCfg9)
        m_regs[kRegCfg9] = 0;
    // CE can depend on the pin register and on the legacy bit of the mode register, so a write
    // touching anything from the first to the end of the second has CE worked out again.
    if (off < kRegNandMode + 2 && off + n > kRegPinCtrl)
        UpdateCe();
}

// Only reports the clash; outside strict mode the cycle still goes to the sockets.
void FpgaNand::CheckCpuCycle(const char* what)
{
    if (m_op.in_use)
        Error("CPU %s on the NAND bus while the state machine's %s is running (result not collected)", what,
              m_op.what);
}

void FpgaNand::GangWrite(uint16_t v)
{
    if (LegacyPins() && (Reg(kRegCfg8, 32) & CFG8_DATA_PIN)) {
        // A legacy data-pin access drives the data pins, no NAND cycle.
        m_counters.data_pin_accesses++;
        return;
    }
    const uint32_t pins = Reg(kRegPinCtrl, 32);
    const bool cle = (pins & CleBit()) != 0;
    const bool ale = (pins & AleBit()) != 0;
    CheckCpuCycle(cle ? "command cycle" : ale ? "address cycle" : "data cycle");
    if (cle && ale) {
        Error("gang-port write of 0x%X with CLE and ALE both high: no socket latched it", v);
        return;
    }
    // In lane mode the written value is ignored and each socket gets its own lane register, so one
    // write can send four different addresses or data words. Otherwise all enabled sockets get v.
    const bool lanes = Reg(kRegStrobe, 16) == STROBE_LANES;
    const uint8_t en = EnabledMask();
    for (unsigned s = 0; s < 4; s++) {
        if (!(en & (1u << s)))
            continue;
        // The counters below go up per socket, so one command write to four enabled sockets adds
        // 4.
        uint16_t val = static_cast<uint16_t>((lanes ? Lane(s) : v) & BusMask());
        if (cle) {
            m_chip[s]->CommandCycle(val);
            m_counters.command_cycles++;
        } else if (ale) {
            m_chip[s]->AddressCycle(val);
            m_counters.address_cycles++;
        } else {
            m_chip[s]->DataInCycle(val);
            m_counters.data_in_cycles++;
        }
    }
}

// Does one read cycle on each enabled socket, latches the values in m_dut_data and returns a bit
// per socket that differs from the expected value. If no cycle takes place it returns 0 and leaves
// *single_value alone, so the caller must preset it.
uint16_t FpgaNand::GangRead(bool single, uint16_t* single_value)
{
    if (LegacyPins() && (Reg(kRegCfg8, 32) & CFG8_DATA_PIN)) {
        m_counters.data_pin_accesses++;
        return 0;
    }
    CheckCpuCycle("read cycle");
    const uint32_t pins = Reg(kRegPinCtrl, 32);
    if (pins & (CleBit() | AleBit())) {
        Error("gang-port read with %s high: no read cycle", (pins & CleBit()) ? "CLE" : "ALE");
        return 0;
    }
    const bool per_skt = (Reg(kRegNandMode, 16) & NAND_MODE_PER_SKT_CMP) != 0;
    const uint16_t expected = static_cast<uint16_t>(Reg(kPortGangCmp, 16));
    const uint16_t mask = static_cast<uint16_t>(Reg(kPortGangMask, 16));
    const uint8_t en = EnabledMask();
    uint16_t mism = 0;
    int first = -1;
    for (unsigned s = 0; s < 4; s++) {
        if (!(en & (1u << s)))
            continue;
        // Because of the 0xFF filled in for an 8-bit bus, a read of 0x55 is compared as 0xFF55:
        // the expected value or the mask has to account for the upper byte.
        uint16_t d = m_chip[s]->DataOutCycle();
        // On an 8-bit bus the upper data lines float high.
        if (m_cfg.bus_width == 8)
            d = static_cast<uint16_t>(0xFF00 | (d & 0xFF));
        m_dut_data[s] = d;
        m_counters.data_out_cycles++;
        uint16_t e = per_skt ? Lane(s) : expected;
        // A set mask bit means "ignore": data 0x00F1 against 0x00F0 with mask 0x0001 is a match.
        if ((d ^ e) & ~mask)
            mism = static_cast<uint16_t>(mism | (1u << s));
        if (first < 0)
            first = static_cast<int>(s);
    }
    if (single && single_value) {
        // The single-socket port answers the read DUT in single-socket mode,
        // else the first enabled socket.
        int s = first;
        if (CtrlB() & 0x0200) {
            // Bits 8 and 9 of control register A name the read DUT. If that socket is not enabled,
            // the first enabled one answers, and with none enabled the result is 0xFFFF.
            int dut = static_cast<int>((Reg(kRegCtrlA, 16) >> 8) & 3);
            if (en & (1u << dut))
                s = dut;
        }
        *single_value = s >= 0 ? m_dut_data[s] : 0xFFFF;
    }
    return mism;
}

// ---------------------------------------------------------------------------
// State machine

uint32_t FpgaNand::SmReg(uint32_t off) const
{
    // A look at the registers without side effects. CPU reads go through SmRead, which also counts
    // busy reads down and ends the operation.
    switch (off) {
    case SM_CTRL_REG: return m_sm_ctrl | (m_op.in_use && (m_op.busy_reads || m_sm_hang) ? SM_CTRL_BUSY : m_sm_status);
    case SM_MODE_REG: return m_sm_mode;
    case SM_COUNT_REG: return m_sm_count;
    case SM_COMP_Q_REG: return m_sm_compq;
    case SM_DATA_MASK_REG: return m_sm_data_mask;
    case SM_PIN_MASK_REG: return m_sm_pin_mask;
    case SM_PIN_FLAGS_REG: return m_sm_pin_flags;
    case SM_PIN_ROUTE_REG: return m_sm_route;
    case SM_BITERR_REG: return m_sm_biterr;
    case SM_EXT_PIN_REG: return m_sm_ext_pin;
    case SM_BUSYWAIT_REG: return m_sm_busywait;
    case SM_START_ADDR_REG: return m_sm_start_addr;
    case ZB_BRAM_ADDR_REG: return m_load_addr * 2;
    default: return 0;
    }
}

uint32_t FpgaNand::SmRead(uint32_t off)
{
    if (!HasSm())
        return 0;   // no state machine: the block reads as zero
    if (off == SM_CTRL_REG) {
        if (m_op.in_use && !m_sm_hang) {
            if (m_op.busy_reads > 0) {
                // The chips finished inside SmStart, so busy is just a number of polls: with
                // busy_reads at 2, two reads show busy, and the third returns the status and
                // releases the buffers.
                m_op.busy_reads--;
                return m_sm_ctrl | SM_CTRL_BUSY;
            }
            // The CPU has seen the operation finish.
            m_op.in_use = false;
        }
        // Reached with in_use still set only when m_sm_hang is on: the operation then stays busy
        // until the hang is cleared or the state machine is reset.
        if (m_op.in_use)
            return m_sm_ctrl | SM_CTRL_BUSY;
        return m_sm_ctrl | m_sm_status;
    }
    if (off == ZB_BRAM_ADDR_REG) {
        if (!IsZb())
            return 0;
        // Bits 0-2 are undefined on the bus.
        m_addr_junk = (m_addr_junk + 3) & 7;
        return ((m_load_addr * 2) & ~ZB_BRAM_ADDR_UNDEFINED_BITS) | m_addr_junk;
    }
    if (!SmRegName(off)) {
        Error("read of B + 0x%X: no state-machine register there", off);
        return 0xFFFFFFFFu;
    }
    return SmReg(off);
}

void FpgaNand::SmWrite(uint32_t off, uint32_t v)
{
    if (!HasSm()) {
        // No state machine: writes to the block are lost, starts are errors.
        if (off == SM_CTRL_REG && (v & SM_CTRL_START_MASK))
            Error("state-machine start (SM_CTRL_REG = 0x%X) on an FPGA without a state machine", v);
        return;
    }
    switch (off) {
    case SM_CTRL_REG: SmCtrlWrite(v); return;
    // Bits that are not implemented are dropped on the write, so the host can find them missing
    // when it reads the register back.
    case SM_MODE_REG: m_sm_mode = v & SM_MODE_IMPLEMENTED; return;
    case SM_COUNT_REG: m_sm_count = v; return;
    case SM_DATA_MASK_REG: m_sm_data_mask = v & 0xFFFF; return;
    case SM_PIN_MASK_REG: m_sm_pin_mask = v; return;
    case SM_PIN_FLAGS_REG: m_sm_pin_flags = v & (SM_PIN_FLAG_OE_PLAIN | SM_PIN_FLAG_WE_PLAIN); return;
    case SM_PIN_ROUTE_REG: m_sm_route = v; return;
    case SM_EXT_PIN_REG:
        m_sm_ext_pin = v & 0x00FFFFFFu;
        // The CE levels of the per-DUT pins are part of this register, so the sockets must follow
        // at once.
        UpdateCe();
        return;
    case SM_BUSYWAIT_REG: m_sm_busywait = v; return;
    case SM_START_ADDR_REG: m_sm_start_addr = v; return;
    case ZB_BRAM_ADDR_REG:
        if (!IsZb())
            return;
        if (m_zb_busy_reads)
            Error("stream load address set to 0x%X while the stream engine is loading", v / 2);
        // The register holds twice the byte address in the stream RAM: writing 0x4000 makes the
        // next load start at byte 0x2000. SmRead doubles it again.
        m_load_addr = v / 2;
        return;
    case SM_COMP_Q_REG:
    case SM_BITERR_REG:
        Error("write of 0x%X to the read-only %s", v, SmRegName(off));
        return;
    default: Error("write of 0x%X to B + 0x%X: no state-machine register there", v, off); return;
    }
}

// Clears the results and forgets the operation, which also releases its buffer and address set.
// Mode, count, masks and start address keep their values.
void FpgaNand::SmReset()
{
    m_sm_status = 0;
    m_sm_compq = 0;
    m_sm_biterr = 0;
    m_op = SmOp();
}

void FpgaNand::SmCtrlWrite(uint32_t v)
{
    const uint32_t start = v & SM_CTRL_START_MASK;
    // Must be stored before SmStart, which takes the data source from m_sm_ctrl. The start bits
    // are left out, so they do not read back.
    m_sm_ctrl = v & (SM_CTRL_RESET | SM_CTRL_DATA_BRAM);
    // Reset acts as a level: while the bit is written as 1 no operation starts, so the host needs
    // a second write with it clear.
    if (v & SM_CTRL_RESET) {
        SmReset();
        if (start)
            Error("state-machine start (SM_CTRL_REG = 0x%X) while the reset bit is set", v);
        return;
    }
    if (!start)
        return;
    if (BitCount(start) > 1) {
        Error("SM_CTRL_REG = 0x%X starts more than one operation", v);
        return;
    }
    // A finished operation still blocks the next start until a read of SM_CTRL_REG has shown it as
    // not busy.
    if (m_op.in_use) {
        Error("state-machine start (SM_CTRL_REG = 0x%X) while the %s started before is running "
              "(its result was not collected)",
              v, m_op.what);
        return;
    }
    SmStart(start);
}

uint8_t FpgaNand::AddrByte(unsigned set, unsigned k, unsigned s) const
{
    // Address word k holds cycle k for all four sockets, one byte each, socket 0 lowest:
    // 0x44332211 sends 0x33 to socket 2.
    uint32_t w = GetBe(&m_addr_ram[set * FPGA_ADDR_SET_BYTES + 4 * k], 4);
    return static_cast<uint8_t>(w >> (8 * s));
}

// Waits for a number of polls, not for time; with sm_ready_polls at 0 the result is false and the
// socket is reported as timed out.
bool FpgaNand::WaitReady(NandPort* chip) const
{
    for (unsigned i = 0; i < m_cfg.sm_ready_polls; i++)
        if (chip->Ready())
            return true;
    return false;
}

// One program data phase from the RAM, in one block transfer (two when the
// range wraps at the end of the RAM).
bool FpgaNand::RangeErased(const RamRef& r, uint32_t bytes)
{
    const uint8_t* ones = ErasedBytes();
    // Splits the range at the end of the RAM: size 0x4000, offset 0x3F00 and 0x200 bytes give two
    // runs of 0x100. Without a wrap the second run has length 0 and is skipped.
    uint32_t first = r.off + bytes > r.size ? r.size - r.off : bytes;
    const struct {
        const uint8_t* p;
        uint32_t len;
    } runs[2] = {{r.base + r.off, first}, {r.base, bytes - first}};
    for (const auto& run : runs)
        for (uint32_t at = 0; at < run.len; at += kErasedBytes) {
            // ErasedBytes() is kErasedBytes long, so a longer run is compared piece by piece
            // against the same pattern.
            const uint32_t k = std::min<uint32_t>(kErasedBytes, run.len - at);
            if (std::memcmp(run.p + at, ones, k) != 0)
                return false;
        }
    return true;
}

// The same buffer goes to every socket of one start: `tag` names it, so
// that the parts can keep one copy of what it programs.
void FpgaNand::SendPage(NandPort* chip, const RamRef& r, uint32_t bytes, unsigned bpu, bool erased, uint64_t tag)
{
    if (erased) {
        // The same data cycles, without handing each part the bytes.
        chip->DataInErased(bytes / bpu);
        // The counters advance as they would for a real transfer, so the statistics do not depend
        // on whether the page was erased.
        m_counters.sm_block_transfers += r.off + bytes > r.size ? 2 : 1;
        m_counters.sm_bytes_to_chips += bytes;
        return;
    }
    uint32_t first = bytes;
    if (r.off + bytes > r.size)
        first = r.size - r.off;
    // Lengths are passed in bus transfers, not bytes: 0x200 bytes on a 16-bit bus are 0x100 data
    // cycles.
    chip->DataInShared(r.base + r.off, first / bpu, tag);
    m_counters.sm_block_transfers++;
    if (first < bytes) {
        chip->DataInShared(r.base, (bytes - first) / bpu, tag);
        m_counters.sm_block_transfers++;
    }
    m_counters.sm_bytes_to_chips += bytes;
}

// Reads the page from the chip (read command, address, confirm, ready) and
// compares it with the RAM; the differing bits go to *bits.
bool FpgaNand::ComparePage(NandPort* chip, const RamRef& r, uint32_t bytes, unsigned bpu, bool expect_erased,
                           uint16_t mask, unsigned* bits)
{
    // The chip may lend a pointer to its page and save a copy; if it gives none, the data is read
    // into m_scratch, which the next such compare overwrites.
    const uint8_t* got = chip->DataOutView(bytes / bpu);
    if (!got) {
        m_scratch.resize(bytes);
        chip->DataOutBlock(m_scratch.data(), bytes / bpu);
        got = m_scratch.data();
    }
    m_counters.sm_block_transfers++;
    m_counters.sm_bytes_from_chips += bytes;
    // Comparing pointers is enough: a chip that returns the shared erased pattern has an erased
    // page, and expect_erased says that the RAM range holds the same.
    if (expect_erased && got == ErasedBytes()) {
        // An erased page where erased data is expected.
        *bits = 0;
        return false;
    }
    // The page in at most two runs (the RAM's range may wrap); equal runs
    // need no look at the single words.
    const uint16_t full = bpu == 2 ? 0xFFFF : 0x00FF;
    bool mism = false;
    unsigned n = 0;
    uint32_t first = r.off + bytes > r.size ? r.size - r.off : bytes;
    const struct {
        const uint8_t* exp;
        const uint8_t* got;
        uint32_t len;
    } runs[2] = {{r.base + r.off, got, first}, {r.base, got + first, bytes - first}};
    for (const auto& run : runs) {
        if (run.len == 0 || (mask == full && std::memcmp(run.exp, run.got, run.len) == 0))
            continue;
        for (uint32_t i = 0; i < run.len; i += bpu) {
            // 16-bit words are built high byte first, so that the bits line up with the compare
            // mask: bytes 12 34 give 0x1234.
            uint16_t exp = bpu == 2 ? static_cast<uint16_t>((run.exp[i] << 8) | run.exp[i + 1]) : run.exp[i];
            uint16_t got = bpu == 2 ? static_cast<uint16_t>((run.got[i] << 8) | run.got[i + 1]) : run.got[i];
            uint16_t d = static_cast<uint16_t>((exp ^ got) & mask);
            if (d) {
                mism = true;
                // Counts bits over the whole page without a limit; SmStart caps the number before
                // it goes into the register.
                n += BitCount(d);
            }
        }
    }
    *bits = n;
    return mism;
}

void FpgaNand::CheckStreamLoaded(uint32_t off, uint32_t len)
{
    // The range wraps at most once: look at the (up to) two runs whole.
    off %= ZB_PAGE_RAM_SIZE;
    if (len > ZB_PAGE_RAM_SIZE)
        len = ZB_PAGE_RAM_SIZE;
    uint32_t first = len < ZB_PAGE_RAM_SIZE - off ? len : ZB_PAGE_RAM_SIZE - off;
    const uint8_t* loaded = m_stream_loaded.data();
    // Any zero flag in the range means a byte not loaded since the last positioning. This quick
    // search settles the normal case.
    bool all = std::memchr(loaded + off, 0, first) == nullptr &&
               (first == len || std::memchr(loaded, 0, len - first) == nullptr);
    if (all)
        return;
    // Runs only when something is missing, to find the first such byte for the message. It reports
    // once; the operation goes on with what the RAM holds.
    for (uint32_t i = 0; i < len; i++) {
        uint32_t a = (off + i) % ZB_PAGE_RAM_SIZE;
        if (!m_stream_loaded[a]) {
            Error("state machine reads stream RAM 0x%X..0x%X, but 0x%X has not been loaded since the stream "
                  "was positioned",
                  off, (off + len - 1) % ZB_PAGE_RAM_SIZE, a);
            return;
        }
    }
}

// Runs the whole program or compare on each enabled socket before returning. A bad setup clears ok
// but does not return early: the enabled sockets are then flagged as timed out, and the CPU polls
// a finished operation as usual.
void FpgaNand::SmStart(uint32_t start_bit)
{
    const bool prog = start_bit == SM_CTRL_START_PROG;
    const char* what = prog ? "page program" : start_bit == SM_CTRL_START_CMP1 ? "page compare" : "page compare (second form)";
    if (prog)
        m_counters.sm_programs++;
    else
        m_counters.sm_compares++;

    const uint8_t en = EnabledMask();
    uint8_t timeouts = 0;
    bool ok = true;

    unsigned bpu = 0;
    uint32_t width = m_sm_mode & SM_MODE_WIDTH_MASK;
    if (width == SM_MODE_WIDTH_X8)
        bpu = 1;
    else if (width == SM_MODE_WIDTH_X16)
        bpu = 2;
    else {
        Error("%s started with no bus width in SM_MODE_REG (0x%X)", what, m_sm_mode);
        ok = false;
    }
    unsigned naddr = m_sm_mode & SM_MODE_ADDR_BYTES_MASK;
    if (naddr > FPGA_ADDR_WORDS) {
        Error("%s started with %u address bytes (at most 5)", what, naddr);
        naddr = FPGA_ADDR_WORDS;
    }
    const uint32_t count = m_sm_count & SM_COUNT_MASK;
    const bool second = (m_sm_count & SM_COUNT_SECOND) != 0;
    // With no valid width ok is already false, so the factor 1 just keeps the arithmetic defined.
    uint32_t bytes = count * (bpu ? bpu : 1);

    // Where the page data comes from.
    RamRef r;
    if (ok && (m_sm_ctrl & SM_CTRL_DATA_BRAM)) {
        if (IsZb()) {
            r.id = kRamZb;
            r.base = m_zbram.data();
            r.size = ZB_PAGE_RAM_SIZE;
            // The start address counts bus transfers: 0x100 is byte 0x200 on a 16-bit bus. The
            // modulo brings it into the RAM, and the limit on bytes below keeps the range from
            // wrapping more than once.
            r.off = (m_sm_start_addr * bpu) % ZB_PAGE_RAM_SIZE;
            if (bytes > ZB_PAGE_RAM_SIZE) {
                Error("%s of %u bytes is larger than the page RAM", what, bytes);
                bytes = ZB_PAGE_RAM_SIZE;
            }
        } else {
            bool rev4 = m_cfg.Revision() >= FPGA_REVISION_BRAM3;
            uint32_t field = (m_sm_count & ~SM_COUNT_SECOND) >> SM_COUNT_BRAM2_SHIFT;
            uint32_t expect = bpu == 1 ? (rev4 ? SM_BRAM2_X8_REV4 : SM_BRAM2_X8_OLD)
                                       : (rev4 ? SM_BRAM2_X16_REV4 : SM_BRAM2_X16_OLD);
            // A wrong code is only reported; the buffer itself is chosen by SM_COUNT_SECOND and
            // the revision.
            if (second && field != expect)
                Error("%s from the second buffer with offset code 0x%X in SM_COUNT_REG; this FPGA expects 0x%X",
                      what, field, expect);
            // Before revision 4 the second buffer is the upper half of the
            // first RAM; from revision 4 on it is a RAM of its own.
            if (second && rev4) {
                r.id = kRamBram3;
                r.base = m_bram3.data();
                r.off = 0;
            } else {
                r.id = kRamBram1;
                r.base = m_bram1.data();
                r.off = second ? FPGA_BRAM_SECOND_HALF : 0;
            }
            r.size = FPGA_BRAM_BYTES;
            // Before revision 4 both buffers share one RAM, so each has half of it. Cutting the
            // length keeps the transfer out of the other buffer.
            uint32_t room = rev4 ? FPGA_BRAM_BYTES : FPGA_BRAM_SECOND_HALF;
            if (bytes > room) {
                Error("%s of %u bytes runs past its page buffer (%u bytes); the transfer stops there", what,
                      bytes, room);
                bytes = room;
            }
        }
    } else if (ok) {
        if (!IsZb()) {
            Error("%s takes its data from the stream RAM (SM_CTRL_REG bit 17 clear) on an FPGA without a stream "
                  "engine",
                  what);
            ok = false;
        } else {
            r.id = kRamStream;
            r.base = m_stream_ram.data();
            r.size = ZB_PAGE_RAM_SIZE;
            r.off = (m_sm_start_addr * bpu) % ZB_PAGE_RAM_SIZE;
            if (bytes > ZB_PAGE_RAM_SIZE) {
                Error("%s of %u bytes is larger than the stream RAM", what, bytes);
                bytes = ZB_PAGE_RAM_SIZE;
            }
            CheckStreamLoaded(r.off, bytes);
        }
    }

    // The state machine drives the bus only with the switch mask set.
    const uint32_t strobes = CleBit() | AleBit();
    // Both strobe bits must be handed to the state machine and at least one data line enabled, or
    // the CPU still holds the bus.
    if (ok && (m_sm_data_mask == 0 || (m_sm_pin_mask & strobes) != strobes)) {
        Error("%s started while the CPU owns the NAND bus (SM_DATA_MASK_REG 0x%X, SM_PIN_MASK_REG 0x%X): no "
              "cycle reaches the sockets",
              what, m_sm_data_mask, m_sm_pin_mask);
        ok = false;
    }

    // Mismatch flags are cleared by every start, but the bit counts only by one that compares: a
    // program without verify leaves the counts of the last compare readable.
    m_sm_compq = 0;
    const bool compares = !prog || (m_sm_mode & SM_MODE_INTERLEAVED_VERIFY);
    if (compares)
        m_sm_biterr = 0;
    // The bit that selects the second buffer selects the second address set as well. With the
    // Nand-ZB page RAM or the stream RAM it selects just the address set, as the data offset comes
    // from the start address.
    const unsigned set = second ? 1 : 0;
    // The gang mask marks bits to ignore, so it is inverted: gang mask 0x00F0 and data mask 0xFFFF
    // on an 8-bit bus leave 0x000F to compare.
    const uint16_t cmp_mask = static_cast<uint16_t>(~Reg(kPortGangMask, 16) & m_sm_data_mask &
                                                    (bpu == 1 ? 0x00FF : 0xFFFF));

    // Worked out once for all sockets, since they share the same buffer.
    const bool erased = ok && bytes > 0 && RangeErased(r, bytes);
    const uint64_t tag = prog && !erased ? NewDataTag() : 0;
    for (unsigned s = 0; s < 4; s++) {
        if (!(en & (1u << s)))
            continue;
        // A socket skipped here gets no cycle at all; just its time-out bit is set.
        if (!ok || (m_sm_force_timeout & (1u << s))) {
            timeouts = static_cast<uint8_t>(timeouts | (1u << s));
            continue;
        }
        NandPort* chip = m_chip[s];
        bool timed_out = false;
        bool do_compare = !prog;
        if (prog) {
            // The standard NAND program sequence: 0x80, address, data, then 0x10 to start
            // programming. The address bytes are taken per socket, so each chip can program a
            // different page with the same data.
            chip->CommandCycle(0x80);
            for (unsigned k = 0; k < naddr; k++)
                chip->AddressCycle(AddrByte(set, k, s));
            SendPage(chip, r, bytes, bpu, erased, tag);
            chip->CommandCycle(0x10);
            if (!WaitReady(chip)) {
                timed_out = true;
            } else {
                // 0x70 is the read-status command, and bit 0 of its answer is the fail flag. It
                // must follow the wait, as that flag is valid once the chip is ready.
                chip->CommandCycle(0x70);
                uint16_t status = chip->DataOutCycle();
                // A failed program status is a per-socket failure, reported
                // like a time-out.
                if (status & 0x01)
                    timed_out = true;
                else if (m_sm_mode & SM_MODE_INTERLEAVED_VERIFY)
                    do_compare = true;
            }
        }
        // Shared by the compare starts and by a program with verify; after a failed program the
        // page is not read back.
        if (do_compare && !timed_out) {
            chip->CommandCycle(0x00);
            for (unsigned k = 0; k < naddr; k++)
                chip->AddressCycle(AddrByte(set, k, s));
            // Chips with a two-byte read need 0x30 after the address before they fetch the page;
            // for others the address alone starts the read.
            if (m_sm_mode & SM_MODE_TWO_BYTE_READ)
                chip->CommandCycle(0x30);
            if (!WaitReady(chip)) {
                timed_out = true;
            } else {
                unsigned bits = 0;
                if (ComparePage(chip, r, bytes, bpu, erased, cmp_mask, &bits))
                    m_sm_compq |= 1u << s;
                // Each socket has 4 bits in the register, so socket 2 uses bits 8 to 11. Without
                // the cap a large count would spill into the field of the next socket.
                if (bits > SM_BITERR_MAX)
                    bits = SM_BITERR_MAX;
                m_sm_biterr |= bits << (4 * s);
            }
        }
        if (timed_out)
            timeouts = static_cast<uint8_t>(timeouts | (1u << s));
    }

    m_sm_status = static_cast<uint32_t>(timeouts) << SM_CTRL_TIMEOUT_SHIFT;
    m_op.in_use = true;
    m_op.busy_reads = m_cfg.sm_busy_reads;
    // An operation that never ran guards no page buffer, hence kRamNone and length 0, but its
    // address set still counts as in use until the result is read.
    m_op.ram = ok ? r.id : kRamNone;
    m_op.off = r.off;
    m_op.len = ok ? bytes : 0;
    m_op.addr_set = set;
    m_op.what = what;
}

// ---------------------------------------------------------------------------
// Stream engine

uint32_t FpgaNand::StreamRead(uint32_t off, unsigned width)
{
    const uint32_t addr = kStreamBlockBase + off;
    const uint32_t ram = ZB_STREAM_RAM - kStreamBlockBase;
    if (off >= ram) {
        if (!IsZb()) {
            Error("read of the stream RAM at 0x%08X on an FPGA without a stream engine", addr);
            return 0xFFFFFFFFu;
        }
        uint32_t a = off - ram;
        if (a + width / 8 > ZB_PAGE_RAM_SIZE)
            return 0xFFFFFFFFu;
        return GetBe(&m_stream_ram[a], width / 8);
    }
    if (width != 32) {
        Error("%u-bit read of the 32-bit stream register at 0x%08X", width, addr);
        return 0xFFFFFFFFu;
    }
    if (addr == ZB_CTRL_REG) {
        // The register is put together from separate parts: the control bits as written, the error
        // flags and the current buffer.
        uint32_t v = m_zb_ctrl | m_zb_status | (m_stream_cur_buf ? ZB_CTRL_CUR_BUF : 0);
        // Like the state machine, a load is already complete here, and busy lasts for a set number
        // of reads of this register.
        if (m_zb_busy_reads > 0) {
            m_zb_busy_reads--;
            v |= ZB_CTRL_BUSY;
        }
        return v;
    }
    for (unsigned i = 0; i < 8; i++)
        if (kStreamRegAddr[i] == addr)
            return m_stream_regs[i];
    Error("read of 0x%08X: no stream register there", addr);
    return 0xFFFFFFFFu;
}

void FpgaNand::StreamWrite(uint32_t off, unsigned width, uint32_t v)
{
    const uint32_t addr = kStreamBlockBase + off;
    const uint32_t ram = ZB_STREAM_RAM - kStreamBlockBase;
    if (off >= ram) {
        Error("write of 0x%X to the stream RAM at 0x%08X: the CPU only reads it", v, addr);
        return;
    }
    if (width != 32) {
        Error("%u-bit write of the 32-bit stream register at 0x%08X", width, addr);
        return;
    }
    if (addr == ZB_CTRL_REG) {
        // The load and buffer bits are not kept here: load is a trigger, and the buffer goes to
        // m_stream_cur_buf, but only when a load is really started.
        m_zb_ctrl = v & (ZB_CTRL_WRAP | ZB_CTRL_PAGES_MASK | ZB_CTRL_MUX_MASK);
        if (v & ZB_CTRL_LOAD) {
            if (!IsZb()) {
                Error("stream load on an FPGA without a stream engine");
                return;
            }
            // The host must poll the control register until busy clears before it starts another
            // load; otherwise this one is dropped.
            if (m_zb_busy_reads > 0) {
                Error("stream load started while the stream engine is still loading");
                return;
            }
            // The load form that names the buffer sets it.
            m_stream_cur_buf = (v & ZB_CTRL_CUR_BUF) != 0;
            // The field holds the number of units minus one, so 15 loads 16 units.
            StreamLoad(((m_zb_ctrl & ZB_CTRL_PAGES_MASK) >> ZB_CTRL_PAGES_SHIFT) + 1);
        }
        return;
    }
    for (unsigned i = 0; i < 8; i++) {
        if (kStreamRegAddr[i] == addr) {
            // These registers just store the value for reading back; nothing else in the engine
            // looks at them here.
            m_stream_regs[i] = v;
            return;
        }
    }
    Error("write of 0x%X to 0x%08X: no stream register there", v, addr);
}

void FpgaNand::StreamLoad(unsigned units)
{
    // Set before the checks, so a load that fails also shows busy for a while and the host finds
    // the error flag by its normal polling.
    m_zb_busy_reads = m_cfg.stream_busy_reads;
    if (!m_stream_src) {
        Error("stream load of %u units without a host stream", units);
        m_zb_status |= ZB_CTRL_ERR11;
        return;
    }
    for (unsigned u = 0; u < units; u++) {
        uint32_t a = m_load_addr;
        // Reached when the CPU set an address past the end, or when an earlier load without wrap
        // ended exactly at the end.
        if (a >= ZB_PAGE_RAM_SIZE) {
            if (!(m_zb_ctrl & ZB_CTRL_WRAP)) {
                // Past the end without wrap mode: the engine stops and says so.
                m_zb_status |= ZB_CTRL_ERR12;
                return;
            }
            a %= ZB_PAGE_RAM_SIZE;
        }
        uint32_t got;
        // A unit that fits is read straight into the RAM. Otherwise it goes through a local
        // buffer, as the source needs one unbroken block, and is then spread over the end and the
        // start of the RAM.
        if (a + ZB_UNIT_BYTES <= ZB_PAGE_RAM_SIZE) {
            got = m_stream_src->StreamRead(m_stream_cursor, &m_stream_ram[a], ZB_UNIT_BYTES);
            if (got > ZB_UNIT_BYTES)
                got = ZB_UNIT_BYTES;
            std::memset(&m_stream_loaded[a], 1, ZB_UNIT_BYTES);
        } else {
            uint8_t unit[ZB_UNIT_BYTES];
            got = m_stream_src->StreamRead(m_stream_cursor, unit, ZB_UNIT_BYTES);
            if (got > ZB_UNIT_BYTES)
                got = ZB_UNIT_BYTES;
            for (uint32_t i = 0; i < ZB_UNIT_BYTES; i++) {
                m_stream_ram[(a + i) % ZB_PAGE_RAM_SIZE] = unit[i];
                m_stream_loaded[(a + i) % ZB_PAGE_RAM_SIZE] = 1;
            }
        }
        m_counters.stream_units++;
        m_stream_cursor += ZB_UNIT_BYTES;
        a += ZB_UNIT_BYTES;
        // Without wrap the address may come to rest at the RAM size, and the next unit then stops
        // with ZB_CTRL_ERR12; with wrap it returns to 0.
        m_load_addr = (m_zb_ctrl & ZB_CTRL_WRAP) ? a % ZB_PAGE_RAM_SIZE : a;
        // A short unit means that the stream has no more data: the flag is set and the remaining
        // units are not loaded.
        if (got < ZB_UNIT_BYTES) {
            m_zb_status |= ZB_CTRL_ERR11;
            return;
        }
    }
}

void FpgaNand::StreamPosition(uint64_t pos)
{
    if (!IsZb()) {
        Error("stream positioned on an FPGA without a stream engine");
        return;
    }
    // Whatever the RAM holds belongs to the old position; clearing the flags lets
    // CheckStreamLoaded catch a program that would still use it.
    std::fill(m_stream_loaded.begin(), m_stream_loaded.end(), 0);
    m_zb_status = 0;
    m_zb_busy_reads = 0;
    m_stream_cursor = pos;
    // Loading starts at the current buffer: byte 0 for the first, 0x2000 for the second.
    m_load_addr = m_stream_cur_buf ? kStreamBufferBytes : 0;
    uint32_t wrap = m_zb_ctrl & ZB_CTRL_WRAP;
    // Wrap is switched on for this load alone, so that a load running past the end continues at 0
    // instead of stopping with an error. The host's own setting is put back afterwards.
    m_zb_ctrl |= ZB_CTRL_WRAP;
    StreamLoad(((m_zb_ctrl & ZB_CTRL_PAGES_MASK) >> ZB_CTRL_PAGES_SHIFT) + 1);
    m_zb_ctrl = (m_zb_ctrl & ~ZB_CTRL_WRAP) | wrap;
    // The host positions its stream before the algorithm looks: the engine
    // is idle again by then.
    m_zb_busy_reads = 0;
}

}  // namespace sim
