// The simulated NAND part of one socket.
//
// A state machine fed by the latched cycles that the FPGA drives through
// NandPort, like a real part: a command cycle selects a row of the command
// table (command, address cycles, action, data phase, confirm), address
// cycles fill the column and row latches, data cycles go to or come from the
// page register, and the confirm runs the action on the array.
//
// Commands (x16: the column counts 16-bit words; ID and status bytes come
// out in the low byte, the high byte 0x00):
//   0xFF                     reset
//   0x70                     read status: 0x01 FAIL, 0x20 array ready, 0x40 ready,
//                            0x80 not write-protected
//   0x90 + 1 cycle (0x00)    read ID: maker, device, the extra ID bytes, repeating
//   0x00 + 2 col + 3 row + 0x30   page read; data out from the column on, auto-
//                            incrementing. 0x00 alone after a status read goes
//                            back to data output where it left off (0x00 0x30
//                            without address does the same)
//   0x05 + 2 col + 0xE0      random data output within the page read last
//   0x80 + 2 col + 3 row + data + 0x10   page program (the page register starts all
//                            ones; the array takes register AND page)
//   0x85 + 2 col + data      random data input within an open page program
//   0x60 + 3 row + 0xD0      block erase
// Anything else (for example OTP entry, which this part does not have) is
// refused as a protocol violation.
//
// Flash semantics: programming only clears bits, erase sets the block to all
// ones, each page counts its programs (a second one without an erase is
// recorded), an unwritten page reads erased, and storage is kept only for
// pages whose content is not all ones.
//
// Pages are shared: every part of one page size takes its pages from one
// PageArena, and a whole-page program of an erased page from data sent
// under a tag (DataInShared) that another part, or an earlier program, has
// already stored keeps the one copy, with a reference more. A shared page
// is never changed in place: a second program that changes bits, a failed
// program, a grown-bad mark or a restore gives the part a private copy
// first. Erase drops the part's reference. Read faults flip bits in the
// page register only, never in the stored page.
//
// Busy: a page read, program, erase or reset keeps the part busy for a
// configured number of polls; a status read or a Ready() call while busy is
// one poll. While busy the part takes only status reads, 0x70 and 0xFF.
//
// Protocol violations (a cycle while the part is off or its chip enable is
// not asserted, a cycle the current state does not expect, a block or
// column past the device) set FAIL in the status, are counted and kept in a
// list, and are otherwise ignored, like a part that ignores a cycle it does
// not understand. In strict mode each one throws NandProtocolError instead.
//
// One instance per socket; instances share nothing but immutable page storage.
#ifndef SIM_NAND_NANDCHIP_H
#define SIM_NAND_NANDCHIP_H

#include <stdint.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NandFaults.h"
#include "NandPort.h"
#include "PageArena.h"

namespace sim {

struct NandGeometry {
    uint32_t blocks = 4096;
    uint32_t pages_per_block = 64;
    uint32_t main_words = 1024;
    uint32_t spare_words = 32;
    uint32_t bus_width = 16;   // 8 or 16

    uint32_t BytesPerWord() const { return bus_width / 8; }
    uint32_t PageWords() const { return main_words + spare_words; }
    uint32_t PageBytes() const { return PageWords() * BytesPerWord(); }
    uint32_t MainBytes() const { return main_words * BytesPerWord(); }
    uint64_t Pages() const { return static_cast<uint64_t>(blocks) * pages_per_block; }
    bool operator==(const NandGeometry& o) const;
    bool operator!=(const NandGeometry& o) const { return !(*this == o); }
    // Empty when the geometry can be simulated, else what is wrong.
    std::string Check() const;
    std::string Describe() const;   // "4096 blocks x 64 pages x (1024 + 32) x16"
};

// What the part answers to a read ID, before any wrong_id fault.
struct NandIdentity {
    uint8_t maker = 0xAD;
    uint8_t device = 0xBC;
    std::vector<uint8_t> extra;   // the bytes after the device ID, at most 13
};

struct NandChipConfig {
    NandGeometry geometry;
    NandIdentity id;
    unsigned socket = 1;          // host socket number 1..4, for messages only
    // Polls (status reads or Ready() calls) that each operation stays busy.
    uint32_t read_busy_polls = 1;
    uint32_t program_busy_polls = 2;
    uint32_t erase_busy_polls = 3;
    uint32_t reset_busy_polls = 1;
    bool strict = false;          // throw NandProtocolError on a violation
    NandFaults faults;
    size_t violations_kept = 64;  // the list keeps the first ones, the count all
};

// A bad-block mark written into the part when its socket is created, as
// page contents: `bytes` are programmed (AND) at `byte_offset` of each of
// `pages` of `block`. kSpareStart stands for the first spare byte, i.e.
// spare word 0 on x16.
struct BadBlockMark {
    static constexpr uint32_t kSpareStart = 0xFFFFFFFFu;
    uint32_t block = 0;
    std::vector<uint32_t> pages{0, 1};
    uint32_t byte_offset = kSpareStart;
    std::vector<uint8_t> bytes{0x00, 0x00};

    // Spare word 0 of pages 0 and 1 set to `value` (bus order: high byte first).
    static BadBlockMark SpareWord(uint32_t block, uint16_t value = 0x0000);
    // Only the high (bus byte 2k) or low byte of spare word 0.
    static BadBlockMark SpareByte(uint32_t block, bool high, uint8_t value = 0x00);
    // A byte in the main area of pages 0 and 1.
    static BadBlockMark MainByte(uint32_t block, uint32_t byte_offset, uint8_t value = 0x00);
};

struct NandCounters {
    uint64_t commands = 0;
    uint64_t resets = 0;
    uint64_t status_commands = 0;
    uint64_t id_reads = 0;
    uint64_t reads = 0;               // page reads (array to page register)
    uint64_t programs = 0;            // page programs confirmed, failed ones included
    uint64_t erases = 0;              // block erases confirmed, failed ones included
    uint64_t program_failures = 0;
    uint64_t erase_failures = 0;
    uint64_t write_protected = 0;     // programs and erases refused by write protect
    uint64_t double_programs = 0;     // programs of a page already programmed
    uint64_t bit_flips = 0;           // bits flipped on the way out of the array
    uint64_t violations = 0;
    uint64_t abandoned = 0;           // unconfirmed sequences cut short by a new command
    uint64_t words_in = 0;
    uint64_t words_out = 0;

    uint64_t Failures() const { return program_failures + erase_failures + write_protected; }
};

struct NandViolation {
    uint64_t cycle;          // index of the offending cycle since construction
    std::string expected;    // what the state expected
    std::string received;    // the cycle received
};

struct NandDoubleProgram {
    uint32_t block;
    uint32_t page;
    uint32_t programs;       // the page's program count after this program
};

// Thrown in strict mode; what() names the socket, the state expected and the
// cycle received.
class NandProtocolError : public std::logic_error {
public:
    NandProtocolError(unsigned socket, const std::string& expected, const std::string& received);
    unsigned socket;
    std::string expected;
    std::string received;
};

class NandChip;

// Told of what the array does as it happens: each page program confirmed
// (failed ones included) and each page read into the page register.
class NandObserver {
public:
    virtual ~NandObserver() {}
    virtual void PageProgrammed(const NandChip& chip, uint32_t block, uint32_t page) = 0;
    virtual void PageRead(const NandChip& chip, uint32_t block, uint32_t page) = 0;
};

// Told of each page that becomes shared: a page made from a transfer sent
// to several parts (or pages) in one start, at the moment a second holder
// takes it. The page is immutable while shared; the sink may add a
// reference of its own to keep it so.
class SharedPageSink {
public:
    virtual ~SharedPageSink() {}
    virtual void PageShared(uint8_t* page) = 0;
};

class NandChip : public NandPort {
public:
    // A fresh, fully erased part, switched off, chip enable not asserted.
    // Throws std::invalid_argument when the geometry or ID cannot be simulated.
    explicit NandChip(const NandChipConfig& cfg);
    ~NandChip() override;
    NandChip(const NandChip&) = delete;
    NandChip& operator=(const NandChip&) = delete;

    // --- NandPort: the pins ---
    // Switching on or off loses the page register, the status and any busy
    // time (the array stays); the part comes up ready, idle and passing.
    void SetPower(bool on) override;
    // Chip enable going high between cycles leaves a sequence intact; a cycle
    // delivered while it is high is a violation (the caller gates strobes to
    // deselected sockets, as the part would ignore them).
    void SetChipEnable(bool asserted) override;
    // While asserted, programs and erases are refused with FAIL and the
    // status shows 0x80 clear.
    void SetWriteProtect(bool asserted) override;
    // Only the low byte of a command or address cycle is latched.
    void CommandCycle(uint16_t cmd) override;
    void AddressCycle(uint16_t addr) override;
    void DataInCycle(uint16_t data) override;
    // A violation or an idle bus reads 0xFFFF.
    uint16_t DataOutCycle() override;
    // The same as `words` single cycles; a page transfer costs one copy.
    // Words past the end of the page are a violation (in: dropped; out: 0xFF).
    void DataInBlock(const uint8_t* bytes, uint32_t words) override;
    void DataInShared(const uint8_t* bytes, uint32_t words, uint64_t tag) override;
    void DataOutBlock(uint8_t* bytes, uint32_t words) override;
    const uint8_t* DataOutView(uint32_t words) override;
    void DataInErased(uint32_t words) override;
    // False while switched off or busy; a call while busy is one poll.
    bool Ready() override;

    // --- Configuration ---
    const NandChipConfig& Config() const { return m_cfg; }
    const NandGeometry& Geometry() const { return m_cfg.geometry; }
    unsigned Socket() const { return m_cfg.socket; }
    void SetStrict(bool on) { m_cfg.strict = on; }
    // Replaces the faults and restarts their counters and the random generator.
    void SetFaults(const NandFaults& f);
    const NandFaults& Faults() const { return m_cfg.faults; }
    void SetBusyPolls(uint32_t read, uint32_t program, uint32_t erase, uint32_t reset);
    // The identity belongs to the device: a loaded socket keeps its own.
    void SetIdentity(const NandIdentity& id);
    const NandIdentity& Identity() const { return m_cfg.id; }
    // NULL: no one is told.
    void SetObserver(NandObserver* o) { m_observer = o; }
    // NULL: no one is told.
    void SetSharedPageSink(std::shared_ptr<SharedPageSink> sink) { m_share_sink = std::move(sink); }

    // --- The array, without the protocol (socket state, tests, dumps) ---
    // Copies the page (PageBytes(), bus order) as the array holds it, without
    // read faults; an unwritten page reads all ones. Block and page must lie
    // inside the device (std::out_of_range otherwise).
    void PeekPage(uint32_t block, uint32_t page, uint8_t* out) const;
    // The page's bytes, or NULL when it is erased (all ones).
    const uint8_t* PageData(uint32_t block, uint32_t page) const;
    uint32_t PageProgramCount(uint32_t block, uint32_t page) const;
    uint32_t BlockEraseCount(uint32_t block) const;
    // False when no page of the block was touched since its last erase (a
    // quick way past untouched blocks).
    bool BlockHasPages(uint32_t block) const;
    // Sets a page's content and program count as a state file holds them
    // (data NULL: erased content).
    void RestorePage(uint32_t block, uint32_t page, const uint8_t* data, uint32_t programs);
    // The same with a page of Pages() that the part references (a reference
    // is added; the page must not be all ones).
    void RestoreSharedPage(uint32_t block, uint32_t page, uint8_t* shared, uint32_t programs);
    // The store the part's pages come from; PageData points into it.
    PageArena& Pages() const { return *m_arena; }
    // Block flags as a state file holds them (kBlock... below).
    uint32_t BlockFlags(uint32_t block) const;
    void RestoreBlock(uint32_t block, uint32_t erase_count, uint32_t flags);
    // Programs a factory bad-block mark and flags the block factory bad.
    // Throws std::out_of_range when the mark does not fit the device.
    void ApplyFactoryMark(const BadBlockMark& mark);

    static constexpr uint32_t kBlockFactoryBad = 0x01;   // created with a bad-block mark
    static constexpr uint32_t kBlockMarkErased = 0x02;   // a factory bad block erased since
    static constexpr uint32_t kBlockGrownBad = 0x04;     // a goes_bad fault fired
    static constexpr uint32_t kBlockFailed = 0x08;       // a program or erase failed on it
    static constexpr uint32_t kBlockDoubleProgram = 0x10;
    static constexpr uint32_t kBlockFlagsKnown = 0x1F;

    // --- What happened ---
    const NandCounters& Counters() const { return m_counters; }
    const std::vector<NandViolation>& Violations() const { return m_violations; }
    const std::vector<NandDoubleProgram>& DoublePrograms() const { return m_doubles; }
    // One character per block: '.' erased, 'P' holds programmed pages,
    // 'B' factory bad, 'b' factory bad but erased since, 'D' a page programmed
    // twice without an erase, 'G' turned bad by a fault, 'F' a program or
    // erase failed (the first that applies from the right of this list).
    std::string BlockMap() const;
    char BlockChar(uint32_t block) const;
    // Pages that hold storage, and its bytes; grows with the pages written.
    // A page shared with other parts counts on each of them.
    uint64_t PagesStored() const { return m_pages_stored; }
    uint64_t BytesStored() const;
    // Stored pages that other parts (or other pages) reference too.
    uint64_t PagesShared() const;
    // "socket 2: 10 programs, 1 erases, ...; faults: ...; seed=1": what a
    // failure message prints to reproduce the socket's run.
    std::string Summary() const;

    // Status byte as a status read would answer now (no poll is counted).
    uint8_t StatusByte() const;
    bool Busy() const { return m_busy_left > 0 || m_stuck; }

private:
    enum class DataPhase : uint8_t { None, In, Out };
    enum class Need : uint8_t { Nothing, OpenProgram, PageHeld };
    // Dropped: a violation ended the sequence; its remaining cycles are
    // swallowed until the next command.
    enum class Phase : uint8_t { Idle, Address, DataIn, Confirm, Output, Dropped };
    enum class CycleKind : uint8_t { Command, Address, DataIn, DataOut, DataInBlock, DataOutBlock };
    // A cycle as received; turned into text only when it is a violation.
    struct Cycle {
        CycleKind kind;
        uint32_t value;   // the byte or word, or the word count of a block
    };
    enum class Output : uint8_t { None, Status, Id, Page };

    // One row of the command table.
    struct CommandRow {
        uint8_t cmd;
        const char* name;
        uint8_t col_cycles;
        uint8_t row_cycles;
        DataPhase data;
        uint8_t confirm;        // 0: the command needs none
        Need need;
        bool while_busy;        // taken while the part is busy
        bool resumes_output;    // without address: goes back to data output
        void (NandChip::*on_command)();
        void (NandChip::*on_address)();
        void (NandChip::*on_confirm)();
    };
    static const CommandRow kCommands[];
    static const CommandRow* FindRow(uint8_t cmd);
    static bool IsConfirm(uint8_t cmd);

    struct Page {
        uint8_t* data = nullptr;           // from m_arena; NULL: all ones
        uint32_t programs = 0;
    };
    struct Block {
        std::unique_ptr<Page[]> pages;     // NULL: no page touched since the last erase
        uint32_t erase_count = 0;
        uint32_t flags = 0;
    };

    // Actions of the command table.
    void DoReset();
    void DoStatus();
    void DoIdAddress();
    void DoPageRead();
    void DoRandomOutput();
    void DoProgramSetup();
    void DoProgramAddress();
    void DoRandomInput();
    void DoProgram();
    void DoEraseAddress();
    void DoErase();

    bool CycleAllowed(const Cycle& c, uint32_t cycles);
    bool InputAllowed(const Cycle& received, uint32_t words, Phase want);
    bool OutputAllowed(const Cycle& c, uint32_t words);
    void Violation(const std::string& expected, const std::string& received, bool drop);
    void CycleViolation(const std::string& expected, const Cycle& c, const std::string& note, bool drop);
    std::string Describe(const Cycle& c) const;
    std::string Expected() const;
    std::string RowName(const CommandRow* r) const;
    void StartBusy(uint32_t polls);
    void ConsumePoll();
    void AfterAddress();
    bool AddressInDevice(const char* what, bool with_column);
    uint16_t NextOutWord();
    void WriteRegisterWord(uint16_t w);
    void TurnBad(size_t fault_index);

    Page& PageSlot(uint32_t block, uint32_t page);
    const Page* FindPage(uint32_t block, uint32_t page) const;
    void CheckBlockPage(uint32_t block, uint32_t page, const char* what) const;
    // False when the page's bits stay as they are.
    bool ProgramArray(uint32_t block, uint32_t page, const uint8_t* src, uint32_t bytes);
    void TakeDataBlock(const uint8_t* bytes, uint32_t words, const Cycle& received, bool may_view);
    // The register's bytes as they stand (m_reg, or the view).
    const uint8_t* Reg() const { return m_view ? m_view : m_reg.data(); }
    // Makes m_reg hold the register's bytes.
    void RegisterBytes();
    void DropView();
    bool RegisterTagged() const;
    void EraseArray(uint32_t block);
    void WriteMark(const BadBlockMark& mark);
    void FlipBits(uint32_t block, uint32_t page);
    void FlipInArea(NandFaults::Area area, uint32_t count);
    uint64_t NextRandom();
    void ResetFaultState();

    NandChipConfig m_cfg;
    uint32_t m_page_bytes;
    uint32_t m_bpw;               // bytes per bus word
    std::shared_ptr<PageArena> m_arena;   // before m_blocks: the pages outlive nothing that points at them
    std::vector<Block> m_blocks;
    uint64_t m_pages_stored = 0;

    // Pins and sequencing.
    bool m_power = false;
    bool m_ce = false;
    bool m_wp = false;
    uint64_t m_cycle = 0;
    const CommandRow* m_row = nullptr;
    Phase m_phase = Phase::Idle;
    Output m_out = Output::None;
    uint32_t m_addr_count = 0;
    uint32_t m_col_latch = 0;
    uint32_t m_row_latch = 0;
    uint32_t m_column = 0;        // register position, in words
    uint32_t m_prog_row = 0;      // row of the open page program
    bool m_program_open = false;
    bool m_page_held = false;     // the register holds a page read
    uint32_t m_id_pos = 0;
    std::vector<uint8_t> m_reg;   // the page register, bus order
    bool m_reg_ones = true;       // every bit of the page register is 1 (erased data)
    bool m_reg_stale = false;     // m_reg_ones, but m_reg still holds older bytes
    // While set, the register's bytes are these, not m_reg's: a stored page
    // of this part (m_view_stored), or the sender's buffer of a whole-page
    // transfer, unchanged until the program is confirmed.
    const uint8_t* m_view = nullptr;
    bool m_view_stored = false;
    // Since the program setup every data cycle came under m_reg_tag, from
    // column 0 on without a gap, m_reg_tag_words of them.
    bool m_reg_tag_ok = false;
    uint64_t m_reg_tag = 0;
    uint32_t m_reg_tag_words = 0;
    uint64_t m_busy_left = 0;
    bool m_stuck = false;
    bool m_fail = false;
    bool m_wp_refused = false;    // the last program or erase was refused by write protect

    // Fault bookkeeping (restarted by SetFaults).
    std::vector<uint32_t> m_prog_fail_seen;
    std::vector<uint32_t> m_erase_fail_seen;
    std::vector<uint32_t> m_goes_bad_erases;
    std::vector<uint32_t> m_goes_bad_reads;
    std::vector<bool> m_goes_bad_fired;
    uint64_t m_ops_started = 0;
    uint64_t m_rng = 0;

    NandObserver* m_observer = nullptr;
    std::shared_ptr<SharedPageSink> m_share_sink;
    NandCounters m_counters;
    std::vector<NandViolation> m_violations;
    std::vector<NandDoubleProgram> m_doubles;
};

}  // namespace sim

#endif
