/*
 * Models a NAND flash part at the level of bus cycles. A command cycle picks a row of the command
 * table, address cycles fill the latches, and the row's handlers run on the command, the last
 * address or the confirm. Data passes through a page register, which may be real bytes, a view of
 * a stored page or of the sender's buffer, or just a flag for all ones. The array holds memory
 * only for pages with some bit at zero, and the arena lets equal pages share it. Cycles out of
 * order are recorded as violations, and configured faults alter results on the way.
 */
#include "NandChip.h"

#include <string.h>

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

// Writes the lowest digits of v, padded with zeros: Hex(0x1234, 6) gives 0x001234. Higher digits
// are cut off without notice, and more than 8 digits would shift past the width of v.
std::string Hex(uint32_t v, int digits = 2)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int i = digits - 1; i >= 0; i--)
        s += kDigits[(v >> (4 * i)) & 0xF];
    return s;
}

// The first byte where programming src over d clears a bit d holds (d &
// src != d), or n. Equal data is the common case: 64 bytes at a time as
// eight words without a branch inside, then byte by byte from the run that
// changes (the order of bytes within a word does not matter here).
uint32_t FirstChange(const uint8_t* d, const uint8_t* src, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t diff = 0;
        for (uint32_t k = 0; k < 64; k += 8) {
            uint64_t a, b;
            memcpy(&a, d + i + k, 8);
            memcpy(&b, src + i + k, 8);
            // Collects bits that are one in d and zero in src: d 0xFF over src 0xF0 leaves 0x0F,
            // while d 0xF0 over src 0xFF leaves nothing.
            diff |= a & ~b;
        }
        if (diff)
            break;
    }
    // Finds the exact byte in the run that stopped the loop above, and also covers a tail shorter
    // than 64 bytes.
    while (i < n && (d[i] & src[i]) == d[i])
        i++;
    return i;
}

// An empty range counts as all ones, which TakeDataBlock relies on when no word of a block fits in
// the page.
bool AllOnes(const uint8_t* p, uint32_t n)
{
    // A run at a time against erased bytes: the library's compare is several
    // times faster than a loop here, and erased pages are most of a job.
    const uint8_t* ones = ErasedBytes();
    while (n > 0) {
        const uint32_t k = n < kErasedBytes ? n : kErasedBytes;
        if (memcmp(p, ones, k) != 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

}  // namespace

// The first tag is 1, because 0 stands for data without a tag in DataInShared and RegisterTagged.
uint64_t NewDataTag()
{
    static uint64_t last = 0;
    return ++last;
}

// One constant buffer serves all callers. It is kErasedBytes long, so AllOnes compares in pieces
// of that size and DataOutView declines longer outputs.
const uint8_t* ErasedBytes()
{
    static const std::vector<uint8_t> ones(kErasedBytes, 0xFF);
    return ones.data();
}

// ---------------------------------------------------------------------------
// Geometry, marks, errors

bool NandGeometry::operator==(const NandGeometry& o) const
{
    return blocks == o.blocks && pages_per_block == o.pages_per_block && main_words == o.main_words &&
           spare_words == o.spare_words && bus_width == o.bus_width;
}

// Returns the first problem found, or an empty string for a usable geometry. Refusing zero pages
// per block matters beyond this check, since row addresses are divided by that number.
std::string NandGeometry::Check() const
{
    if (bus_width != 8 && bus_width != 16)
        return "bus width " + std::to_string(bus_width) + " is not 8 or 16";
    if (blocks == 0 || blocks > (1u << 20))
        return "block count " + std::to_string(blocks) + " is not 1..1048576";
    if (pages_per_block == 0 || pages_per_block > 1024)
        return "pages per block " + std::to_string(pages_per_block) + " is not 1..1024";
    if (main_words == 0 || main_words > 32768 || spare_words > 4096)
        return "page of " + std::to_string(main_words) + " + " + std::to_string(spare_words) +
               " words is not supported";
    // Three row cycles carry the row address.
    if (static_cast<uint64_t>(blocks) * pages_per_block > (1u << 24))
        return "more pages than three row cycles can address";
    // Two column cycles carry the column.
    if (PageWords() > 0x10000)
        return "more words per page than two column cycles can address";
    return std::string();
}

std::string NandGeometry::Describe() const
{
    std::ostringstream s;
    s << blocks << " blocks x " << pages_per_block << " pages x (" << main_words << " + " << spare_words
      << ") x" << bus_width;
    return s.str();
}

// The high byte comes first, as in the page register: value 0x1234 becomes the bytes 0x12, 0x34.
BadBlockMark BadBlockMark::SpareWord(uint32_t block, uint16_t value)
{
    BadBlockMark m;
    m.block = block;
    m.bytes = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
    return m;
}

// The other half of the word is 0xFF, which changes no cell when WriteMark programs it.
BadBlockMark BadBlockMark::SpareByte(uint32_t block, bool high, uint8_t value)
{
    BadBlockMark m;
    m.block = block;
    m.bytes = high ? std::vector<uint8_t>{value, 0xFF} : std::vector<uint8_t>{0xFF, value};
    return m;
}

BadBlockMark BadBlockMark::MainByte(uint32_t block, uint32_t byte_offset, uint8_t value)
{
    BadBlockMark m;
    m.block = block;
    m.byte_offset = byte_offset;
    m.bytes = {value};
    return m;
}

static std::string ProtocolText(unsigned socket, const std::string& expected, const std::string& received)
{
    return "NAND socket " + std::to_string(socket) + ": protocol violation: expected " + expected +
           ", received " + received;
}

NandProtocolError::NandProtocolError(unsigned s, const std::string& e, const std::string& r)
    : std::logic_error(ProtocolText(s, e, r)), socket(s), expected(e), received(r)
{
}

// ---------------------------------------------------------------------------
// The command table: one row per command the part takes.

// clang-format off
const NandChip::CommandRow NandChip::kCommands[] = {
    // cmd   name                   col row data             confirm need               busy   resume on_command                 on_address                     on_confirm
    {0xFF, "reset",                 0, 0, DataPhase::None, 0x00, Need::Nothing,     true,  false, &NandChip::DoReset,         nullptr,                       nullptr},
    {0x70, "read status",           0, 0, DataPhase::Out,  0x00, Need::Nothing,     true,  false, &NandChip::DoStatus,        nullptr,                       nullptr},
    {0x90, "read ID",               1, 0, DataPhase::Out,  0x00, Need::Nothing,     false, false, nullptr,                    &NandChip::DoIdAddress,        nullptr},
    {0x00, "page read",             2, 3, DataPhase::Out,  0x30, Need::Nothing,     false, true,  nullptr,                    nullptr,                       &NandChip::DoPageRead},
    {0x05, "random data output",    2, 0, DataPhase::Out,  0xE0, Need::PageHeld,    false, false, nullptr,                    nullptr,                       &NandChip::DoRandomOutput},
    {0x80, "page program",          2, 3, DataPhase::In,   0x10, Need::Nothing,     false, false, &NandChip::DoProgramSetup,  &NandChip::DoProgramAddress,   &NandChip::DoProgram},
    {0x85, "random data input",     2, 0, DataPhase::In,   0x10, Need::OpenProgram, false, false, nullptr,                    &NandChip::DoRandomInput,      &NandChip::DoProgram},
    {0x60, "block erase",           0, 3, DataPhase::None, 0xD0, Need::Nothing,     false, false, nullptr,                    &NandChip::DoEraseAddress,     &NandChip::DoErase},
};
// clang-format on

const NandChip::CommandRow* NandChip::FindRow(uint8_t cmd)
{
    for (const CommandRow& r : kCommands) {
        if (r.cmd == cmd)
            return &r;
    }
    return nullptr;
}

// A confirm of 0x00 in the table means the command has none. Without that test 0x00, the page read
// command, would itself pass for a confirm.
bool NandChip::IsConfirm(uint8_t cmd)
{
    for (const CommandRow& r : kCommands) {
        if (r.confirm != 0 && r.confirm == cmd)
            return true;
    }
    return false;
}

std::string NandChip::RowName(const CommandRow* r) const
{
    return std::string(r->name) + " (" + Hex(r->cmd) + ")";
}

// ---------------------------------------------------------------------------
// Construction and configuration

NandChip::NandChip(const NandChipConfig& cfg) : m_cfg(cfg), m_arena(PageArena::For(cfg.geometry.PageBytes()))
{
    std::string bad = m_cfg.geometry.Check();
    if (!bad.empty())
        throw std::invalid_argument("NAND socket " + std::to_string(cfg.socket) + ": geometry " + bad);
    // 13 extra bytes plus maker and device make 15, which fits the 16-byte buffer that NextOutWord
    // fills without a further check. SetIdentity keeps the same limit.
    if (m_cfg.id.extra.size() > 13)
        throw std::invalid_argument("NAND socket " + std::to_string(cfg.socket) +
                                    ": more than 13 extra ID bytes");
    m_page_bytes = m_cfg.geometry.PageBytes();
    m_bpw = m_cfg.geometry.BytesPerWord();
    m_blocks.resize(m_cfg.geometry.blocks);
    m_reg.assign(m_page_bytes, 0xFF);
    // Sizes the per-fault counters to the fault lists; the operations index them by fault number,
    // so they must exist before the first cycle.
    ResetFaultState();
}

// Erasing the blocks hands the page memory back to the arena, where other parts may still be using
// the same pages.
NandChip::~NandChip()
{
    for (uint32_t b = 0; b < m_blocks.size(); b++)
        EraseArray(b);
}

// New faults start from scratch: how often each has been hit, the number of operations started, a
// stuck busy and the random sequence all begin again. The array and the statistics counters stay.
void NandChip::SetFaults(const NandFaults& f)
{
    m_cfg.faults = f;
    ResetFaultState();
}

void NandChip::ResetFaultState()
{
    const NandFaults& f = m_cfg.faults;
    m_prog_fail_seen.assign(f.program_fail.size(), 0);
    m_erase_fail_seen.assign(f.erase_fail.size(), 0);
    m_goes_bad_erases.assign(f.goes_bad.size(), 0);
    m_goes_bad_reads.assign(f.goes_bad.size(), 0);
    m_goes_bad_fired.assign(f.goes_bad.size(), false);
    m_ops_started = 0;
    m_stuck = false;
    // Each socket draws its own sequence from the same seed.
    m_rng = f.seed ^ (0x9E3779B97F4A7C15ull * (m_cfg.socket + 1));
}

// A new value counts from the next operation on; one already running keeps the number of polls it
// started with.
void NandChip::SetBusyPolls(uint32_t read, uint32_t program, uint32_t erase, uint32_t reset)
{
    m_cfg.read_busy_polls = read;
    m_cfg.program_busy_polls = program;
    m_cfg.erase_busy_polls = erase;
    m_cfg.reset_busy_polls = reset;
}

// NextOutWord builds the ID bytes afresh for each word, so a change also shows in an ID output
// already under way.
void NandChip::SetIdentity(const NandIdentity& id)
{
    if (id.extra.size() > 13)
        throw std::invalid_argument("NAND socket " + std::to_string(m_cfg.socket) +
                                    ": more than 13 extra ID bytes");
    m_cfg.id = id;
}

// ---------------------------------------------------------------------------
// Violations and state descriptions

std::string NandChip::Describe(const Cycle& c) const
{
    std::string s;
    switch (c.kind) {
    case CycleKind::Command:
        s = "command " + Hex(c.value);
        break;
    case CycleKind::Address:
        s = "address cycle " + Hex(c.value);
        break;
    case CycleKind::DataIn:
        // Two hex digits per byte of the bus: 0xFF on an 8-bit part, 0x00FF on a 16-bit one. For
        // the block kinds below the value is a number of words instead.
        s = "data input " + Hex(c.value, 2 * m_bpw);
        break;
    case CycleKind::DataOut:
        s = "data output";
        break;
    case CycleKind::DataInBlock:
        s = "data input block of " + std::to_string(c.value) + " words";
        break;
    case CycleKind::DataOutBlock:
        s = "data output block of " + std::to_string(c.value) + " words";
        break;
    }
    return s;
}

// Callers pass Expected() as an argument, so its text is made before Violation can drop the
// sequence and clear m_row.
void NandChip::CycleViolation(const std::string& expected, const Cycle& c, const std::string& note, bool drop)
{
    Violation(expected, Describe(c) + note, drop);
}

// Counts the violation, keeps its text while there is room (the earliest ones stay), and sets the
// fail bit that a status read shows. With drop, the sequence ends and its leftover cycles are
// ignored until a new command; without it, the sequence goes on.
void NandChip::Violation(const std::string& expected, const std::string& received, bool drop)
{

    m_counters.violations++;
    if (m_violations.size() < m_cfg.violations_kept)
        m_violations.push_back(NandViolation{m_cycle, expected, received});
    // A part that did not understand a cycle ends the operation in error.
    m_fail = true;
    if (drop) {
        m_phase = Phase::Dropped;
        m_row = nullptr;
        m_program_open = false;
    }
    // The throw comes last, so a strict part has its counters, phase and record up to date when
    // the exception leaves.
    if (m_cfg.strict)
        throw NandProtocolError(m_cfg.socket, expected, received);
}

// Tests the conditions in order of weight: power, then chip enable, then busy, then the phase. The
// Address, DataIn and Confirm phases read m_row, so they may only be entered while it points at a
// table row.
std::string NandChip::Expected() const
{
    if (!m_power)
        return "power on";
    if (!m_ce)
        return "chip enable asserted";
    if (Busy())
        return "a status read, 0x70 or 0xFF while busy";
    switch (m_phase) {
    case Phase::Idle:
        return "a command";
    case Phase::Dropped:
        return "a command (the last sequence was dropped)";
    case Phase::Address: {
        uint32_t n = m_row->col_cycles + m_row->row_cycles;
        std::string s = "address cycle " + std::to_string(m_addr_count + 1) + " of " + std::to_string(n) +
                        " of " + RowName(m_row);
        // After 0x00 without an address the part can either begin a new read or carry on with the
        // page it holds.
        if (m_addr_count == 0 && m_row->resumes_output && m_page_held)
            s += ", or data output";
        return s;
    }
    case Phase::DataIn:
        return "data input or confirm " + Hex(m_row->confirm) + " of " + RowName(m_row);
    case Phase::Confirm:
        return "confirm " + Hex(m_row->confirm) + " of " + RowName(m_row);
    case Phase::Output:
        return "data output or a command";
    }
    return "?";
}

// The cycle count moves on even for a refused cycle, and a block adds its number of words at once.
// A violation within a block is therefore recorded with the count at the end of that block.
bool NandChip::CycleAllowed(const Cycle& c, uint32_t cycles)
{
    m_cycle += cycles;
    if (!m_power) {
        CycleViolation("power on", c, "", false);
        return false;
    }
    if (!m_ce) {
        CycleViolation("chip enable asserted", c, "", false);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Busy

void NandChip::StartBusy(uint32_t polls)
{
    // With stuck_busy.after at 2, the first two operations finish and the third stays busy. Reads,
    // programs, erases and resets that reach this call all count.
    m_ops_started++;
    const NandFaults::StuckBusy& sb = m_cfg.faults.stuck_busy;
    if (sb.enabled && m_ops_started > sb.after)
        m_stuck = true;
    m_busy_left = polls;
}

// A stuck part makes no progress however often it is polled. SetPower and ResetFaultState clear
// the stuck state; a reset command does not.
void NandChip::ConsumePoll()
{
    if (!m_stuck && m_busy_left > 0)
        m_busy_left--;
}

// Bit 7 is set when write protect is off, bits 6 and 5 when ready, and bit 0 after a failure. An
// unprotected part thus reads 0x80 while busy, 0xE0 when done and 0xE1 when failed; the fail bit
// stays hidden until the part is ready.
uint8_t NandChip::StatusByte() const
{
    uint8_t s = 0;
    if (!m_wp)
        s |= 0x80;
    if (!Busy()) {
        s |= 0x60;
        if (m_fail)
            s |= 0x01;
    }
    return s;
}

// Asking uses up one poll of the busy time, just as a status word does, so time passes only as the
// host looks.
bool NandChip::Ready()
{
    if (!m_power)
        return false;
    if (Busy()) {
        ConsumePoll();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pins

void NandChip::SetPower(bool on)
{
    // Setting the level the part already has must not wipe the state of a sequence under way.
    if (on == m_power)
        return;
    m_power = on;
    // Volatile state is lost either way; the array stays.
    m_phase = Phase::Idle;
    m_row = nullptr;
    m_out = Output::None;
    m_program_open = false;
    m_page_held = false;
    m_busy_left = 0;
    m_stuck = false;
    m_fail = false;
    DropView();
    memset(m_reg.data(), 0xFF, m_reg.size());
    m_reg_ones = true;
    m_reg_stale = false;
}

// Forgets the view without keeping its bytes. Where the register's contents are still needed,
// RegisterBytes has to be called instead.
void NandChip::DropView()
{
    m_view = nullptr;
    m_view_stored = false;
}

// Makes m_reg hold what the register logically holds. It has to run before a partial write to
// m_reg, before the viewed memory changes, and before that memory may go away. A view takes
// precedence over the stale flag, because its bytes replaced the old ones.
void NandChip::RegisterBytes()
{
    if (m_view) {
        memcpy(m_reg.data(), m_view, m_page_bytes);
        DropView();
    } else if (m_reg_stale) {
        memset(m_reg.data(), 0xFF, m_reg.size());
    }
    m_reg_stale = false;
}

void NandChip::SetChipEnable(bool asserted)
{
    // Chip enable going high between cycles does not end a sequence: the
    // engine pulses it between command and address on some parts.
    m_ce = asserted;
}

void NandChip::SetWriteProtect(bool asserted)
{
    // The level counts at the moment of the confirm: DoProgram and DoErase look at it there, not
    // when the command or address arrives.
    m_wp = asserted;
}

void NandChip::CommandCycle(uint16_t value)
{
    // Commands use the low byte only, also on a 16-bit bus.
    const uint8_t cmd = static_cast<uint8_t>(value & 0xFF);
    const Cycle received{CycleKind::Command, cmd};
    if (!CycleAllowed(received, 1))
        return;
    m_counters.commands++;
    const CommandRow* row = FindRow(cmd);
    // Only rows marked while_busy, reset and read status, get through here. Other commands are
    // recorded but not dropped, so the running operation finishes undisturbed.
    if (Busy() && !(row && row->while_busy)) {
        CycleViolation(Expected(), received, "", false);
        return;
    }

    // What is left of a dropped sequence goes unheard.
    if (m_phase == Phase::Dropped && row == nullptr && IsConfirm(cmd))
        return;

    // The confirm of the sequence under way.
    if (m_row && m_row->confirm != 0 && cmd == m_row->confirm) {
        if (m_phase == Phase::Confirm || m_phase == Phase::DataIn) {
            // The handler may clear m_row or move to another phase, so the row is copied and the
            // phase set to Idle first. DoPageRead then moves on to Output, or to Dropped if the
            // address is bad.
            const CommandRow* r = m_row;
            m_phase = Phase::Idle;
            (this->*(r->on_confirm))();
            return;
        }
        // 0x00 followed at once by 0x30, with no address between, returns to the held page instead
        // of starting a new read.
        if (m_phase == Phase::Address && m_addr_count == 0 && m_row->resumes_output && m_page_held) {
            m_phase = Phase::Output;
            m_out = Output::Page;
            return;
        }
        if (m_phase == Phase::Address) {
            CycleViolation(Expected(), received, "", true);
            return;
        }
    }
    if (row == nullptr) {
        if (IsConfirm(cmd))
            CycleViolation(Expected(), received, " (a confirm without its command)", true);
        else
            CycleViolation(Expected(), received, " (not a command of this part)", true);
        return;
    }
    // 0x85 continues a program, so it needs a 0x80 with its full address before it, and no other
    // accepted command since.
    if (row->need == Need::OpenProgram && !(m_program_open && m_phase == Phase::DataIn)) {
        CycleViolation(Expected(), received, " (needs an open page program)", true);
        return;
    }
    if (row->need == Need::PageHeld && !m_page_held) {
        CycleViolation(Expected(), received, " (needs a page read first)", true);
        return;
    }

    // A new command cuts short whatever was not confirmed, as on a real part.
    if (m_phase == Phase::Address || m_phase == Phase::Confirm ||
        (m_phase == Phase::DataIn && row->need != Need::OpenProgram))
        m_counters.abandoned++;
    // Random data input is the one command that continues a program; any other accepted command
    // closes it, even a status read.
    if (row->need != Need::OpenProgram)
        m_program_open = false;

    // The latches are cleared because AddressCycle ORs bytes into them. This also loses the row of
    // an open program when 0x85 arrives, which is why DoProgramAddress keeps its own copy.
    m_row = row;
    m_addr_count = 0;
    m_col_latch = 0;
    m_row_latch = 0;
    if (row->col_cycles + row->row_cycles > 0)
        m_phase = Phase::Address;
    else
        AfterAddress();
    // Runs after the phase is set, so that DoReset and DoStatus can put their own phase in its
    // place.
    if (row->on_command)
        (this->*(row->on_command))();
}

// The order of the tests matters. A program row has both input data and a confirm, and takes the
// data first; a page read has both a confirm and output data, and must wait for the confirm.
void NandChip::AfterAddress()
{
    if (m_row->data == DataPhase::In)
        m_phase = Phase::DataIn;
    else if (m_row->confirm != 0)
        m_phase = Phase::Confirm;
    else if (m_row->data == DataPhase::Out)
        m_phase = Phase::Output;
    else
        m_phase = Phase::Idle;
}

void NandChip::AddressCycle(uint16_t value)
{
    const uint8_t a = static_cast<uint8_t>(value & 0xFF);
    const Cycle received{CycleKind::Address, a};
    if (!InputAllowed(received, 1, Phase::Address))
        return;
    // Column bytes come first, then row bytes, each low byte first. A page read with 0x10 0x02
    // 0x45 0x01 0x00 gives column 0x0210 and row 0x000145, which is block 5, page 5 with 64 pages
    // per block.
    if (m_addr_count < m_row->col_cycles)
        m_col_latch |= static_cast<uint32_t>(a) << (8 * m_addr_count);
    else
        m_row_latch |= static_cast<uint32_t>(a) << (8 * (m_addr_count - m_row->col_cycles));
    m_addr_count++;
    if (m_addr_count == static_cast<uint32_t>(m_row->col_cycles + m_row->row_cycles)) {
        // The handler runs after the phase change so that a violation in it can still drop the
        // sequence. The copy of the row is what remains valid then, as dropping clears m_row.
        const CommandRow* r = m_row;
        AfterAddress();
        if (r->on_address)
            (this->*(r->on_address))();
    }
}

void NandChip::WriteRegisterWord(uint16_t w)
{
    // Relies on m_reg_ones meaning that the register reads as all ones, even when m_reg still has
    // old bytes waiting to be cleared.
    if (m_reg_ones && w == (m_bpw == 2 ? 0xFFFF : 0x00FF)) {
        m_column++;   // erased data into an erased register
        return;
    }
    // Only one word is about to be written, so the rest of the page must already be real bytes in
    // m_reg.
    RegisterBytes();
    uint8_t* p = &m_reg[static_cast<size_t>(m_column) * m_bpw];
    m_reg_ones = false;
    if (m_bpw == 2) {
        p[0] = static_cast<uint8_t>(w >> 8);
        p[1] = static_cast<uint8_t>(w & 0xFF);
    } else {
        p[0] = static_cast<uint8_t>(w & 0xFF);
    }
    m_column++;
}

// A single word carries no tag, so after it the page can no longer be stored as a shared copy of a
// tagged transfer.
void NandChip::DataInCycle(uint16_t data)
{
    const Cycle received{CycleKind::DataIn, data};
    if (!InputAllowed(received, 1, Phase::DataIn))
        return;
    m_counters.words_in++;
    m_reg_tag_ok = false;
    // Words past the page end are lost, but the sequence stays open and can still be confirmed.
    if (m_column >= m_cfg.geometry.PageWords()) {
        CycleViolation("data input within the page (column below " + std::to_string(m_cfg.geometry.PageWords()) +
                           ")",
                       received, " at column " + std::to_string(m_column), false);
        return;
    }
    WriteRegisterWord(data);
}

// Copies what it needs before returning, so the caller's buffer is free again; DataInShared is the
// variant that may hold on to it.
void NandChip::DataInBlock(const uint8_t* bytes, uint32_t words)
{
    if (words == 0)
        return;
    m_reg_tag_ok = false;
    const Cycle received{CycleKind::DataInBlock, words};
    if (!InputAllowed(received, words, Phase::DataIn))
        return;
    TakeDataBlock(bytes, words, received, false);
}

// Takes data whose contents are identified by a tag. With a page of 1056 words, two blocks of 528
// under one tag keep it valid, as the second starts at column 528, just where the first ended. A
// gap, a jump back or another tag makes the register untagged until the next 0x80. The buffer must
// stay unchanged until the program is confirmed.
void NandChip::DataInShared(const uint8_t* bytes, uint32_t words, uint64_t tag)
{
    if (words == 0)
        return;
    const Cycle received{CycleKind::DataInBlock, words};
    if (!InputAllowed(received, words, Phase::DataIn)) {
        m_reg_tag_ok = false;
        return;
    }
    // The register holds the tag's bytes while they come in one run from
    // column 0.
    if (tag == 0 || m_column != m_reg_tag_words || (m_reg_tag_words != 0 && m_reg_tag != tag))
        m_reg_tag_ok = false;
    const uint32_t before = m_column;
    TakeDataBlock(bytes, words, received, m_reg_tag_ok);
    m_reg_tag = tag;
    // Counts only the words that fit in the page, so a full page comes to exactly PageWords, the
    // number RegisterTagged asks for.
    m_reg_tag_words += m_column - before;
}

void NandChip::TakeDataBlock(const uint8_t* bytes, uint32_t words, const Cycle& received, bool may_view)
{
    m_counters.words_in += words;
    const uint32_t page_words = m_cfg.geometry.PageWords();
    // At column 1050 of a 1056-word page, a block of 10 has 6 words that fit; the other 4 go into
    // the violation below. From the page end on, nothing fits.
    uint32_t fit = m_column < page_words ? std::min(words, page_words - m_column) : 0;
    // Erased data into an erased register changes nothing: the common case
    // of pages past the end of an image.
    if (!m_reg_ones || !AllOnes(bytes, fit * m_bpw)) {
        if (may_view && m_column == 0 && fit == page_words) {
            // The whole page from the sender's buffer, which stays as it is
            // until the program is confirmed: the register is a view of it.
            DropView();
            m_view = bytes;
        } else {
            RegisterBytes();
            memcpy(&m_reg[static_cast<size_t>(m_column) * m_bpw], bytes, static_cast<size_t>(fit) * m_bpw);
        }
        // The flag stays true only when both the register and the new data are all ones, since
        // DoProgram skips the array on its word.
        m_reg_ones = false;
    }
    m_column += fit;
    if (fit < words)
        CycleViolation("data input within the page (column below " + std::to_string(page_words) + ")", received,
                       ", " + std::to_string(words - fit) + " of them past the page end", false);
}

void NandChip::DataInErased(uint32_t words)
{
    if (words == 0)
        return;
    m_reg_tag_ok = false;
    const Cycle received{CycleKind::DataInBlock, words};
    if (!InputAllowed(received, words, Phase::DataIn))
        return;
    m_counters.words_in += words;
    const uint32_t page_words = m_cfg.geometry.PageWords();
    uint32_t fit = m_column < page_words ? std::min(words, page_words - m_column) : 0;
    // Loading replaces register bytes rather than combining them, so erased data must overwrite
    // what came in earlier. An all-ones register needs no memory touched.
    if (!m_reg_ones) {
        RegisterBytes();
        memset(&m_reg[static_cast<size_t>(m_column) * m_bpw], 0xFF, static_cast<size_t>(fit) * m_bpw);
    }
    m_column += fit;
    if (fit < words)
        CycleViolation("data input within the page (column below " + std::to_string(page_words) + ")", received,
                       ", " + std::to_string(words - fit) + " of them past the page end", false);
}

uint16_t NandChip::NextOutWord()
{
    switch (m_out) {
    case Output::Status: {
        // The status is taken before the poll is counted, so the read that uses up the last poll
        // still reports busy.
        uint8_t s = StatusByte();
        ConsumePoll();
        return s;
    }
    case Output::Id: {
        uint8_t ids[16];
        uint32_t n = 0;
        // A negative maker or device in the fault means that byte is not faked and the configured
        // one is used.
        const NandFaults::WrongId& w = m_cfg.faults.wrong_id;
        ids[n++] = w.maker >= 0 ? static_cast<uint8_t>(w.maker) : m_cfg.id.maker;
        ids[n++] = w.device >= 0 ? static_cast<uint8_t>(w.device) : m_cfg.id.device;
        for (uint8_t b : m_cfg.id.extra)
            ids[n++] = b;
        // The ID repeats after its last byte: with 5 bytes, the sixth word is the maker again.
        uint8_t v = ids[m_id_pos % n];
        m_id_pos++;
        return v;
    }
    case Output::Page: {
        if (m_reg_stale)
            RegisterBytes();
        // No range check here: OutputAllowed has already made sure that the column lies inside the
        // page.
        const uint8_t* p = Reg() + static_cast<size_t>(m_column) * m_bpw;
        m_column++;
        return m_bpw == 2 ? static_cast<uint16_t>(p[0] << 8 | p[1]) : p[0];
    }
    case Output::None:
        break;
    }
    return 0xFFFF;
}

// Decides whether an address or data-in cycle may be taken now: the part is
// powered and selected, ready, and in the phase the cycle belongs to; false
// after recording why (a sequence already dropped records nothing more).
bool NandChip::InputAllowed(const Cycle& received, uint32_t words, Phase want)
{
    if (!CycleAllowed(received, words))
        return false;
    // A cycle during busy is refused without ending the sequence, whereas one in the wrong phase
    // below drops it.
    if (Busy()) {
        CycleViolation(Expected(), received, "", false);
        return false;
    }
    if (m_phase == Phase::Dropped)
        return false;
    if (m_phase != want) {
        CycleViolation(Expected(), received, "", true);
        return false;
    }
    return true;
}

// Decides whether data output may go on now; false after recording why.
bool NandChip::OutputAllowed(const Cycle& received, uint32_t words)
{
    // Further reads after a drop stay quiet; the callers hand over 0xFF bytes for them.
    if (m_phase == Phase::Dropped)
        return false;
    if (m_phase == Phase::Address && m_addr_count == 0 && m_row->resumes_output && m_page_held) {
        // 0x00 after a status read: back to the page where the output left off.
        m_phase = Phase::Output;
        m_out = Output::Page;
    }
    if (m_phase != Phase::Output || m_out == Output::None) {
        CycleViolation(Expected(), received, "", true);
        return false;
    }
    // After a page read the output is already set to the page while the part is still busy. Only
    // status words may come out at that time.
    if (m_out != Output::Status && Busy()) {
        CycleViolation(Expected(), received, "", false);
        return false;
    }
    // The sum is made in 64 bits so that a large word count cannot wrap around and pass.
    if (m_out == Output::Page && m_column + static_cast<uint64_t>(words) > m_cfg.geometry.PageWords()) {
        CycleViolation("data output within the page (column below " +
                           std::to_string(m_cfg.geometry.PageWords()) + ")",
                       received, " at column " + std::to_string(m_column), false);
        // The words inside the page still come out.
        return m_column < m_cfg.geometry.PageWords();
    }
    return true;
}

uint16_t NandChip::DataOutCycle()
{
    const Cycle received{CycleKind::DataOut, 0};
    if (!CycleAllowed(received, 1))
        return 0xFFFF;
    if (!OutputAllowed(received, 1))
        return 0xFFFF;
    m_counters.words_out++;
    return NextOutWord();
}

// Hands out a pointer in place of a copy. A null result means nothing has happened yet and
// DataOutBlock must be used; any other result means the cycles are done, the column has moved and
// violations are recorded, so the words must not be fetched again. The bytes belong to the
// register or the array and should be used before the part's next cycle.
const uint8_t* NandChip::DataOutView(uint32_t words)
{
    // Only a page output that stays inside the page; anything else goes
    // through DataOutBlock.
    const size_t total = static_cast<size_t>(words) * m_bpw;
    if (words == 0 || total > kErasedBytes || m_out != Output::Page || m_column > m_cfg.geometry.PageWords() ||
        words > m_cfg.geometry.PageWords() - m_column)
        return nullptr;
    const Cycle received{CycleKind::DataOutBlock, words};
    if (!CycleAllowed(received, words) || !OutputAllowed(received, words))
        return ErasedBytes();   // what DataOutBlock hands over then
    m_counters.words_out += words;
    const uint8_t* at = Reg() + static_cast<size_t>(m_column) * m_bpw;
    m_column += words;
    // When the register is all ones the bytes in m_reg need not be, so the erased buffer stands in
    // for them.
    return m_reg_ones ? ErasedBytes() : at;
}

void NandChip::DataOutBlock(uint8_t* bytes, uint32_t words)
{
    if (words == 0)
        return;
    const size_t total = static_cast<size_t>(words) * m_bpw;
    const Cycle received{CycleKind::DataOutBlock, words};
    if (!CycleAllowed(received, words) || !OutputAllowed(received, words)) {
        memset(bytes, 0xFF, total);
        return;
    }
    m_counters.words_out += words;
    if (m_out == Output::Page) {
        const uint32_t page_words = m_cfg.geometry.PageWords();
        // Cannot underflow, because OutputAllowed lets a page output through only when the column
        // is below the page's word count.
        uint32_t fit = std::min(words, page_words - m_column);
        if (m_reg_stale)
            RegisterBytes();
        memcpy(bytes, Reg() + static_cast<size_t>(m_column) * m_bpw, static_cast<size_t>(fit) * m_bpw);
        m_column += fit;
        if (fit < words)
            memset(bytes + static_cast<size_t>(fit) * m_bpw, 0xFF, static_cast<size_t>(words - fit) * m_bpw);
        return;
    }
    // Status and ID go word by word, since each status word counts one poll: a block can start out
    // busy and end ready.
    for (uint32_t i = 0; i < words; i++) {
        uint16_t w = NextOutWord();
        if (m_bpw == 2) {
            bytes[2 * i] = static_cast<uint8_t>(w >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(w & 0xFF);
        } else {
            bytes[i] = static_cast<uint8_t>(w & 0xFF);
        }
    }
}

// ---------------------------------------------------------------------------
// Actions

void NandChip::DoReset()
{
    // Accepted even while busy, when it replaces the remaining busy time with its own. The array
    // and the write-protect level are left alone.
    m_counters.resets++;
    m_row = nullptr;
    m_phase = Phase::Idle;
    m_out = Output::None;
    m_program_open = false;
    m_page_held = false;
    m_fail = false;
    StartBusy(m_cfg.reset_busy_polls);
}

void NandChip::DoStatus()
{
    m_counters.status_commands++;
    // The held page and its column are untouched, so after polling, 0x00 can carry on with the
    // page output.
    m_out = Output::Status;
    m_phase = Phase::Output;
}

void NandChip::DoIdAddress()
{
    if (m_col_latch != 0) {
        Violation("ID address 0x00 of " + RowName(m_row), "address cycle " + Hex(m_col_latch), true);
        return;
    }
    m_counters.id_reads++;
    m_out = Output::Id;
    m_id_pos = 0;
    // After an ID read the page counts as gone: 0x05 and a resuming 0x00 need a new page read
    // first.
    m_page_held = false;
}

// Splits the row latch into block and page, and on a bad address records the violation and drops
// the sequence. With 64 pages per block, row 0x010000 is block 1024 page 0, one past the end of a
// 1024-block part. Erase passes no column to check.
bool NandChip::AddressInDevice(const char* what, bool with_column)
{
    const NandGeometry& g = m_cfg.geometry;
    uint32_t block = m_row_latch / g.pages_per_block;
    if (block >= g.blocks) {
        Violation(std::string(what) + " row inside the device (block below " + std::to_string(g.blocks) + ")",
                  "row " + Hex(m_row_latch, 6) + " = block " + std::to_string(block) + " page " +
                      std::to_string(m_row_latch % g.pages_per_block) + ", past the device",
                  true);
        return false;
    }
    if (with_column && m_col_latch >= g.PageWords()) {
        Violation(std::string(what) + " column inside the page (below " + std::to_string(g.PageWords()) + ")",
                  "column " + std::to_string(m_col_latch) + ", past the page", true);
        return false;
    }
    return true;
}

void NandChip::DoPageRead()
{
    if (!AddressInDevice("page read", true))
        return;
    const NandGeometry& g = m_cfg.geometry;
    const uint32_t block = m_row_latch / g.pages_per_block;
    const uint32_t page = m_row_latch % g.pages_per_block;
    // Only reads of page 0 count towards a block going bad. TurnBad runs before the page is looked
    // up, so the read that triggers it already returns the mark.
    if (page == 0) {
        for (size_t i = 0; i < m_cfg.faults.goes_bad.size(); i++) {
            const NandFaults::GoesBad& gb = m_cfg.faults.goes_bad[i];
            if (gb.block != block || gb.on_read == 0)
                continue;
            if (++m_goes_bad_reads[i] == gb.on_read)
                TurnBad(i);
        }
    }
    const Page* p = FindPage(block, page);
    DropView();
    if (p && p->data) {
        // The register is a view of the stored page until something would
        // change either of them.
        m_view = p->data;
        m_view_stored = true;
        m_reg_ones = false;
        m_reg_stale = false;
    } else if (!m_reg_ones || m_reg_stale) {
        memset(m_reg.data(), 0xFF, m_page_bytes);
        m_reg_ones = true;
        m_reg_stale = false;
    }
    // Runs once the register is loaded, because the flips change the register alone and leave the
    // stored page intact.
    FlipBits(block, page);
    m_counters.reads++;
    m_column = m_col_latch;
    m_page_held = true;
    m_out = Output::Page;
    m_phase = Phase::Output;
    StartBusy(m_cfg.read_busy_polls);
    // The observer is called last, with the output, column and busy state already in place.
    if (m_observer)
        m_observer->PageRead(*this, block, page);
}

// Only moves the column within the held page; it neither reloads the register nor goes busy, so
// bit flips of the read stay as they were.
void NandChip::DoRandomOutput()
{
    if (m_col_latch >= m_cfg.geometry.PageWords()) {
        Violation("random data output column inside the page (below " +
                      std::to_string(m_cfg.geometry.PageWords()) + ")",
                  "column " + std::to_string(m_col_latch), true);
        return;
    }
    m_column = m_col_latch;
    m_out = Output::Page;
    m_phase = Phase::Output;
}

void NandChip::DoProgramSetup()
{
    // The register starts all ones; its old bytes are cleared only when
    // something other than a whole page comes in.
    DropView();
    // Marks the old bytes as waiting to be cleared. A whole page that arrives as a view then
    // spares both the memset and the copy.
    if (!m_reg_ones)
        m_reg_stale = true;
    m_reg_ones = true;
    m_reg_tag_ok = true;
    m_reg_tag = 0;
    m_reg_tag_words = 0;
    m_page_held = false;
    m_out = Output::None;
}

// True only if the page came in complete, in one run from column 0, under a single nonzero tag.
// Anything less must not be stored as the tag's page.
bool NandChip::RegisterTagged() const
{
    return m_reg_tag_ok && m_reg_tag != 0 && m_reg_tag_words == m_cfg.geometry.PageWords();
}

void NandChip::DoProgramAddress()
{
    if (!AddressInDevice("page program", true))
        return;
    // Kept apart from the latch, which a later 0x85 clears. Without it, a program with random data
    // input would go to row 0.
    m_prog_row = m_row_latch;
    m_column = m_col_latch;
    m_program_open = true;
}

void NandChip::DoRandomInput()
{
    if (m_col_latch >= m_cfg.geometry.PageWords()) {
        Violation("random data input column inside the page (below " +
                      std::to_string(m_cfg.geometry.PageWords()) + ")",
                  "column " + std::to_string(m_col_latch), true);
        return;
    }
    // Bytes already loaded stay in the register, and the program's row does not change.
    m_column = m_col_latch;
}

void NandChip::DoProgram()
{
    const NandGeometry& g = m_cfg.geometry;
    const uint32_t block = m_prog_row / g.pages_per_block;
    const uint32_t page = m_prog_row % g.pages_per_block;
    m_program_open = false;
    m_row = nullptr;
    m_out = Output::None;
    m_counters.programs++;
    // The status after a program or erase tells of that operation, not of an earlier failure.
    m_fail = false;
    if (m_wp) {
        // A protected part refuses at once, without going busy.
        m_fail = true;
        m_counters.write_protected++;
        return;
    }
    bool fail = false;
    for (size_t i = 0; i < m_cfg.faults.program_fail.size(); i++) {
        const NandFaults::ProgramFail& pf = m_cfg.faults.program_fail[i];
        if (pf.block != block || (pf.page != NandFaults::kAnyPage && pf.page != page))
            continue;
        // With after at 2, two matching programs pass and the third and later ones fail. The loop
        // has no early exit, so other faults on the same page keep counting too.
        if (m_prog_fail_seen[i]++ >= pf.after)
            fail = true;
    }
    Page& slot = PageSlot(block, page);
    // The count is per page since its last erase and also rises for failed or all-ones programs,
    // so a second program is noticed even if the first left no data.
    if (slot.programs > 0) {
        m_counters.double_programs++;
        m_blocks[block].flags |= kBlockDoubleProgram;
        if (m_doubles.size() < 1024)
            m_doubles.push_back(NandDoubleProgram{block, page, slot.programs + 1});
    }
    if (slot.programs < 0xFFFFFFFFu)
        slot.programs++;
    if (fail) {
        // The program stops part-way: the first half of the page is written.
        uint32_t half = (m_page_bytes / 2 / m_bpw) * m_bpw;
        if (!m_reg_ones)
            ProgramArray(block, page, Reg(), half);
        m_fail = true;
        m_counters.program_failures++;
        m_blocks[block].flags |= kBlockFailed;
    } else if (!m_reg_ones && slot.data == nullptr && RegisterTagged()) {
        // The whole page from tagged data: the copy made for another part
        // (or page) from the same transfer, or a new one kept for them.
        bool first_share = false;
        uint8_t* shared = m_arena->Tagged(m_reg_tag, &first_share);
        // The first part to store this tag pays for the copy; later ones take the same memory. The
        // sink hears of a page when it is shared for the first time.
        if (!shared) {
            shared = m_arena->Alloc();
            memcpy(shared, Reg(), m_page_bytes);
            m_arena->Remember(m_reg_tag, shared);
        } else if (first_share && m_share_sink) {
            m_share_sink->PageShared(shared);
        }
        slot.data = shared;
        m_pages_stored++;
        if (m_view) {
            // The register holds what the page holds: a view of it from now
            // on, not of the sender's buffer.
            m_view = shared;
            m_view_stored = true;
        }
    } else if (!m_reg_ones && RegisterTagged() && m_arena->KnownUnchanged(m_reg_tag, slot.data)) {
        // Another part found this very page unchanged by the same transfer
        // (a job run again over the same data): so is this one.
    } else if (!m_reg_ones) {
        // Programming all ones leaves the cells as they are.
        if (!ProgramArray(block, page, Reg(), m_page_bytes) && RegisterTagged())
            m_arena->RememberUnchanged(m_reg_tag, slot.data);
    }
    // The sender's buffer may change after the confirm.
    if (m_view && !m_view_stored)
        RegisterBytes();
    StartBusy(m_cfg.program_busy_polls);
    if (m_observer)
        m_observer->PageProgrammed(*this, block, page);
}

void NandChip::DoEraseAddress()
{
    // A row past the device is dropped here, so the 0xD0 that follows goes unheard and DoErase
    // sees only valid blocks.
    AddressInDevice("block erase", false);
}

void NandChip::DoErase()
{
    // The page part of the row is ignored: any page address of a block erases the whole block.
    const uint32_t block = m_row_latch / m_cfg.geometry.pages_per_block;
    m_row = nullptr;
    m_out = Output::None;
    m_page_held = false;
    m_counters.erases++;
    m_fail = false;
    if (m_wp) {
        m_fail = true;
        m_counters.write_protected++;
        return;
    }
    bool fail = false;
    for (size_t i = 0; i < m_cfg.faults.erase_fail.size(); i++) {
        const NandFaults::EraseFail& ef = m_cfg.faults.erase_fail[i];
        // The count rises only for the matching block, since the second half is not evaluated
        // otherwise.
        if (ef.block == block && m_erase_fail_seen[i]++ >= ef.after)
            fail = true;
    }
    Block& b = m_blocks[block];
    // Failed erases count as well, while write-protected ones have already returned above.
    if (b.erase_count < 0xFFFFFFFFu)
        b.erase_count++;
    if (fail) {
        m_fail = true;
        m_counters.erase_failures++;
        b.flags |= kBlockFailed;
    } else {
        EraseArray(block);
    }
    // Comes after the erase, which would otherwise wipe the mark just written. It runs for a
    // failed erase too.
    for (size_t i = 0; i < m_cfg.faults.goes_bad.size(); i++) {
        const NandFaults::GoesBad& gb = m_cfg.faults.goes_bad[i];
        if (gb.block == block && gb.after_erases != 0 && ++m_goes_bad_erases[i] == gb.after_erases)
            TurnBad(i);
    }
    StartBusy(m_cfg.erase_busy_polls);
}

// Fires once per fault entry, whether erases or reads reach the limit first. The block flag stays
// set through later erases.
void NandChip::TurnBad(size_t fault_index)
{
    if (m_goes_bad_fired[fault_index])
        return;
    m_goes_bad_fired[fault_index] = true;
    uint32_t block = m_cfg.faults.goes_bad[fault_index].block;
    if (block >= m_cfg.geometry.blocks)
        return;
    WriteMark(BadBlockMark::SpareWord(block));
    m_blocks[block].flags |= kBlockGrownBad;
}

// ---------------------------------------------------------------------------
// Read faults

uint64_t NandChip::NextRandom()
{
    // splitmix64: small, seeded, the same on every host.
    uint64_t z = (m_rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void NandChip::FlipInArea(NandFaults::Area area, uint32_t count)
{
    uint32_t lo = 0;
    uint32_t hi = m_page_bytes;
    if (area == NandFaults::Area::Main)
        hi = m_cfg.geometry.MainBytes();
    else if (area == NandFaults::Area::Spare)
        lo = m_cfg.geometry.MainBytes();
    const uint64_t bits = static_cast<uint64_t>(hi - lo) * 8;
    if (bits == 0)
        return;
    // The loop below looks for distinct positions and could never end if asked for more than the
    // area has.
    count = static_cast<uint32_t>(std::min<uint64_t>(count, bits));
    std::vector<uint64_t> chosen;
    chosen.reserve(count);
    while (chosen.size() < count) {
        uint64_t pos = NextRandom() % bits;
        // Flipping the same bit twice would restore it, so repeated positions are drawn again.
        if (std::find(chosen.begin(), chosen.end(), pos) != chosen.end())
            continue;
        chosen.push_back(pos);
        // Gives the register its own bytes before the first flip; writing through the view would
        // damage the stored page.
        RegisterBytes();
        // In the spare area of a page with 2048 main bytes, position 19 is bit 3 of byte 2050.
        m_reg[lo + pos / 8] ^= static_cast<uint8_t>(1u << (pos % 8));
        m_reg_ones = false;
    }
    m_counters.bit_flips += count;
}

void NandChip::FlipBits(uint32_t block, uint32_t page)
{
    for (const NandFaults::BitFlips& bf : m_cfg.faults.bit_flips) {
        if (bf.block == block && (bf.page == NandFaults::kAnyPage || bf.page == page))
            FlipInArea(bf.area, bf.count);
    }
    const NandFaults::RandomFlips& rf = m_cfg.faults.random_flips;
    // A number is drawn only when random flips are configured, so the sequence stays the same for
    // parts without them. A rate of 1000000 hits all reads.
    if (rf.per_million != 0 && NextRandom() % 1000000 < rf.per_million)
        FlipInArea(rf.area, rf.count);
}

// ---------------------------------------------------------------------------
// The array

void NandChip::CheckBlockPage(uint32_t block, uint32_t page, const char* what) const
{
    // Guards the calls made by the host program; a bad address there is an exception, not a
    // recorded bus violation.
    if (block >= m_cfg.geometry.blocks || page >= m_cfg.geometry.pages_per_block)
        throw std::out_of_range(std::string(what) + ": block " + std::to_string(block) + " page " +
                                std::to_string(page) + " is outside " + m_cfg.geometry.Describe());
}

// Creates the block's page table on first use, so untouched blocks cost no page memory. The caller
// must have checked block and page.
NandChip::Page& NandChip::PageSlot(uint32_t block, uint32_t page)
{
    Block& b = m_blocks[block];
    if (!b.pages)
        b.pages.reset(new Page[m_cfg.geometry.pages_per_block]);
    return b.pages[page];
}

// Null means the block has no table. An entry may also exist without data, for example after a
// program of all ones, so callers check both.
const NandChip::Page* NandChip::FindPage(uint32_t block, uint32_t page) const
{
    const Block& b = m_blocks[block];
    return b.pages ? &b.pages[page] : nullptr;
}

// Clears bits as programming does and never sets one; 0xF0 programmed with 0x3C becomes 0x30.
// Returns whether the stored bytes changed. Program counts and flags are left to the caller.
bool NandChip::ProgramArray(uint32_t block, uint32_t page, const uint8_t* src, uint32_t bytes)
{
    Page& p = PageSlot(block, page);
    if (m_view_stored && m_view == p.data && p.data) {
        // The register keeps the bytes it viewed (src may be them).
        RegisterBytes();
        // The source must not be the memory about to be changed, so it moves to the register's own
        // copy.
        if (src == p.data)
            src = m_reg.data();
    }
    if (!p.data) {
        // Erased cells AND the data is the data; all ones needs no storage.
        if (AllOnes(src, bytes))
            return false;
        p.data = m_arena->Alloc();
        memcpy(p.data, src, bytes);
        // Bytes beyond the programmed part, as after a program that failed half-way, still read as
        // erased.
        memset(p.data + bytes, 0xFF, m_page_bytes - bytes);
        m_pages_stored++;
        return true;
    }
    // Cells already at zero where the data has zeros: nothing changes, and a
    // shared page stays shared (a job run again over the same data).
    const uint32_t first = FirstChange(p.data, src, bytes);
    if (first == bytes)
        return false;
    // Other pages may refer to the same memory, so it must be this page's own before a bit is
    // cleared in it.
    uint8_t* own = m_arena->Private(p.data);
    p.data = own;
    for (uint32_t i = first; i < bytes; i++)
        own[i] &= src[i];
    return true;
}

void NandChip::EraseArray(uint32_t block)
{
    // The register may be viewing a page of this block, so its bytes are saved before the arena
    // can take the memory back.
    if (m_view_stored)
        RegisterBytes();
    Block& b = m_blocks[block];
    if (b.pages) {
        for (uint32_t i = 0; i < m_cfg.geometry.pages_per_block; i++) {
            if (b.pages[i].data) {
                m_arena->Unref(b.pages[i].data);
                m_pages_stored--;
            }
        }
        // Dropping the table also sets the program counts back to zero, so the next program is not
        // a double one.
        b.pages.reset();
    }
    if (b.flags & kBlockFactoryBad)
        b.flags |= kBlockMarkErased;
}

void NandChip::WriteMark(const BadBlockMark& mark)
{
    const NandGeometry& g = m_cfg.geometry;
    uint32_t off = mark.byte_offset == BadBlockMark::kSpareStart ? g.MainBytes() : mark.byte_offset;
    // The offset is tested first so that the subtraction cannot underflow. All checks precede the
    // programming, and a refused mark leaves the array as it was.
    if (mark.block >= g.blocks || off > m_page_bytes || mark.bytes.size() > m_page_bytes - off)
        throw std::out_of_range("bad-block mark of block " + std::to_string(mark.block) + " at byte " +
                                std::to_string(off) + " does not fit " + g.Describe());
    for (uint32_t p : mark.pages) {
        if (p >= g.pages_per_block)
            throw std::out_of_range("bad-block mark of block " + std::to_string(mark.block) + " on page " +
                                    std::to_string(p) + " does not fit " + g.Describe());
    }
    std::vector<uint8_t> buf(m_page_bytes, 0xFF);
    std::copy(mark.bytes.begin(), mark.bytes.end(), buf.begin() + off);
    // Goes straight to the array, so a mark adds to existing data like a program but does not
    // raise the page's program count.
    for (uint32_t p : mark.pages)
        ProgramArray(mark.block, p, buf.data(), m_page_bytes);
}

void NandChip::ApplyFactoryMark(const BadBlockMark& mark)
{
    WriteMark(mark);
    m_blocks[mark.block].flags |= kBlockFactoryBad;
    // A mark applied anew is present again, so the note that it was erased has to go.
    m_blocks[mark.block].flags &= ~kBlockMarkErased;
}

// Reads the array directly: no busy time, no counters and no bit flips, and the page register is
// left alone.
void NandChip::PeekPage(uint32_t block, uint32_t page, uint8_t* out) const
{
    CheckBlockPage(block, page, "PeekPage");
    const Page* p = FindPage(block, page);
    if (p && p->data)
        memcpy(out, p->data, m_page_bytes);
    else
        memset(out, 0xFF, m_page_bytes);
}

// Null stands for a page that reads as all ones. The pointer goes straight into the array and may
// no longer be valid once the page is programmed, erased or restored.
const uint8_t* NandChip::PageData(uint32_t block, uint32_t page) const
{
    CheckBlockPage(block, page, "PageData");
    const Page* p = FindPage(block, page);
    return p ? p->data : nullptr;
}

uint32_t NandChip::PageProgramCount(uint32_t block, uint32_t page) const
{
    CheckBlockPage(block, page, "PageProgramCount");
    const Page* p = FindPage(block, page);
    return p ? p->programs : 0;
}

bool NandChip::BlockHasPages(uint32_t block) const
{
    CheckBlockPage(block, 0, "BlockHasPages");
    return m_blocks[block].pages != nullptr;
}

uint32_t NandChip::BlockEraseCount(uint32_t block) const
{
    CheckBlockPage(block, 0, "BlockEraseCount");
    return m_blocks[block].erase_count;
}

uint32_t NandChip::BlockFlags(uint32_t block) const
{
    CheckBlockPage(block, 0, "BlockFlags");
    return m_blocks[block].flags;
}

void NandChip::RestoreBlock(uint32_t block, uint32_t erase_count, uint32_t flags)
{
    CheckBlockPage(block, 0, "RestoreBlock");
    m_blocks[block].erase_count = erase_count;
    m_blocks[block].flags = flags & kBlockFlagsKnown;
}

void NandChip::RestorePage(uint32_t block, uint32_t page, const uint8_t* data, uint32_t programs)
{
    CheckBlockPage(block, page, "RestorePage");
    if (m_view_stored)
        RegisterBytes();
    // Restoring an empty page into an untouched block must not create a page table for it.
    if (data == nullptr && programs == 0 && !m_blocks[block].pages)
        return;
    Page& p = PageSlot(block, page);
    p.programs = programs;
    if (data == nullptr || AllOnes(data, m_page_bytes)) {
        if (p.data) {
            m_arena->Unref(p.data);
            p.data = nullptr;
            m_pages_stored--;
        }
        return;
    }
    if (!p.data) {
        p.data = m_arena->Alloc();
        m_pages_stored++;
    } else {
        // The old contents may be shared, and the copy below would otherwise change other pages
        // too.
        p.data = m_arena->Private(p.data);
    }
    memcpy(p.data, data, m_page_bytes);
}

void NandChip::RestoreSharedPage(uint32_t block, uint32_t page, uint8_t* shared, uint32_t programs)
{
    CheckBlockPage(block, page, "RestoreSharedPage");
    if (m_view_stored)
        RegisterBytes();
    Page& p = PageSlot(block, page);
    p.programs = programs;
    // The new reference is taken before the old one is released. If both are the same memory, its
    // count must not reach zero in between.
    m_arena->Ref(shared);
    if (p.data)
        m_arena->Unref(p.data);
    else
        m_pages_stored++;
    p.data = shared;
}

// Counts this part's own pages; the other user of the memory may be another part or another page
// of this one.
uint64_t NandChip::PagesShared() const
{
    uint64_t n = 0;
    for (const Block& b : m_blocks) {
        if (!b.pages)
            continue;
        for (uint32_t i = 0; i < m_cfg.geometry.pages_per_block; i++)
            if (b.pages[i].data && m_arena->Refs(b.pages[i].data) > 1)
                n++;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Reporting

char NandChip::BlockChar(uint32_t block) const
{
    // The first matching state wins: a failure hides a grown bad block, which hides a double
    // program, which hides a factory mark. A lower-case b is a factory bad block whose mark has
    // been erased.
    CheckBlockPage(block, 0, "BlockChar");
    const Block& b = m_blocks[block];
    if (b.flags & kBlockFailed)
        return 'F';
    if (b.flags & kBlockGrownBad)
        return 'G';
    if (b.flags & kBlockDoubleProgram)
        return 'D';
    if (b.flags & kBlockFactoryBad)
        return (b.flags & kBlockMarkErased) ? 'b' : 'B';
    if (b.pages) {
        for (uint32_t i = 0; i < m_cfg.geometry.pages_per_block; i++) {
            // A page programmed with all ones has no data but does have a count, and still shows
            // as P.
            if (b.pages[i].data || b.pages[i].programs)
                return 'P';
        }
    }
    return '.';
}

std::string NandChip::BlockMap() const
{
    std::string s(m_cfg.geometry.blocks, '.');
    for (uint32_t b = 0; b < m_cfg.geometry.blocks; b++)
        s[b] = BlockChar(b);
    return s;
}

uint64_t NandChip::BytesStored() const
{
    uint64_t tables = 0;
    for (const Block& b : m_blocks) {
        if (b.pages)
            tables += static_cast<uint64_t>(m_cfg.geometry.pages_per_block) * sizeof(Page);
    }
    // Shared pages count in full for this part, so a sum over several parts can exceed the memory
    // really in use.
    return m_pages_stored * m_page_bytes + tables;
}

std::string NandChip::Summary() const
{
    const NandCounters& c = m_counters;
    std::ostringstream s;
    s << "socket " << m_cfg.socket << ": " << c.programs << " programs, " << c.erases << " erases, " << c.reads
      << " reads, " << c.Failures() << " failures, " << c.violations << " violations, " << c.double_programs
      << " double programs; faults: " << DescribeNandFaults(m_cfg.faults);
    if (!m_violations.empty())
        s << "; first violation at cycle " << m_violations[0].cycle << ": expected " << m_violations[0].expected
          << ", received " << m_violations[0].received;
    return s.str();
}

}  // namespace sim
