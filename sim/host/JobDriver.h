// One job on a simulated programmer, driven the way the host drives the
// algorithm module: load and handshake, Initialize, power-up, the job's
// operations with the image handed over in windows, power-down, and the
// module's end.
//
// The driver reaches the algorithm only through the interfaces a host has
// (SvAlgorithm, FlashAlg, AlgImagePaging) and learns what happened from the
// host and the parts, as they are:
//  - Windows run from image block 0 to the device's end unless a caller
//    names its blocks; each operation stops at its scheme's bound (program
//    and verify at NumBlocksProgGet, read at NumBlocksReadGet), so whatever
//    a scheme writes at the top of its range is handed over. Image bytes
//    past the image's parts are 0xFF.
//  - Program and verify ask the host's program selection of each image block
//    before they work on it; the page programs and reads that follow on each
//    part belong to that block. That gives, per socket, which image block
//    went to which device block as it was actually handed over.
//  - Per socket: page programs, the blocks the part marks bad when power-up
//    ends, the failures the algorithm reported, and on request a map of
//    what every device block holds.
#ifndef SIM_HOST_JOBDRIVER_H
#define SIM_HOST_JOBDRIVER_H

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"
#include "FlashAlg64.h"
#include "ModuleRunner.h"
#include "NandChip.h"
#include "Programmer.h"

namespace sim {

// The job's operations, named as a job file names them.
enum class JobOp { IdCheck, Erase, BlankCheck, Program, Verify, Read };
const char* JobOpName(JobOp op);   // "id", "erase", "blank", "program", "verify", "read"

const uint32_t kToDeviceEnd = 0xFFFFFFFFu;

// Image blocks [first, first + count) handed to program, verify or read in
// windows of per_window blocks; a range past the device ends at its end.
struct Windows {
    uint32_t first = 0;
    uint32_t count = kToDeviceEnd;
    uint32_t per_window = 64;
    bool stream = false;        // program and verify windows come from the image stream (Zip-Burst)
    uint8_t read_fill = 0xFF;   // a read window's bytes before the algorithm fills it
};

struct BlockRange {
    uint32_t first;
    uint32_t count;
};

struct JobPlan {
    std::vector<JobOp> operations;
    uint32_t per_window = 64;
    bool stream = false;
    // Image blocks handed to program, verify and read; empty: every block,
    // up to the device's end.
    std::vector<BlockRange> ranges;
    bool map = false;   // fill each socket's block map
    // Called before each window and once at the end of a windowed operation.
    std::function<void(JobOp op, uint32_t done, uint32_t total)> progress;
    // Called as each step of the job begins: "set-up", "power-up", the
    // operations, "power-down" and, from ExecuteJob, "saving the state".
    std::function<void(const std::string& step)> step;
};

// Image block n handed over to device block d of one socket.
struct Placement {
    uint32_t image_block;
    uint32_t device_block;
    bool programmed;   // pages of it were programmed there
    bool verified;     // pages of it were read back there to be compared
};

// What a device block holds after the job.
enum class BlockUse {
    Untouched,     // erased: no page holds data
    FactoryBad,    // created with a factory bad-block mark
    GrownBad,      // turned bad during its life, or a program or erase failed on it
    ImageData,     // image data this job programmed or verified there
    SchemePages,   // data this job programmed that is not the image's (tables, headers)
    EarlierData    // data this job did not program (kept from an earlier job)
};
const char* BlockUseName(BlockUse use);

struct BlockCell {
    BlockUse use = BlockUse::Untouched;
    int32_t image_block = -1;   // the image block whose data the block holds, or -1
};

struct SocketRecord {
    unsigned host_socket = 0;
    bool took_part = false;
    bool active = false;                 // took part, still switched on and no failure reported
    std::vector<uint32_t> bad_blocks;    // marked bad on the part when power-up ended
    std::vector<uint32_t> factory_bad;   // of those, the ones made bad at the factory
    std::vector<uint32_t> grown_bad;     // as the job ends: turned bad, or a program or erase failed there
    std::vector<Placement> placements;   // ascending image block, then device block
    uint64_t pages_programmed = 0;       // page programs the part took during the job
    std::vector<FailReport> failures;    // the algorithm's reports that name this socket
    std::vector<BlockCell> map;          // one cell per device block, when the plan asks
};

struct OpRecord {
    std::string name;   // "power-up", a JobOpName, "power-down"
    int result;         // OP_RESULT_E
};

struct JobRecord {
    std::string scheme;   // as the algorithm logged it ("Bad blocking scheme = ..."), when it did
    std::vector<OpRecord> operations;
    int first_failure = OP_RESULT_OK;   // the result of the first operation that did not succeed
    // Input the job could not use: nothing ran (or, for an image file that
    // could not be read any more while the job ran, the sockets' state was
    // not saved). `input` names it: "state" (a socket state file), "busy"
    // (the state directory is locked by another job), "image" or
    // "image_parts".
    bool bad_input = false;
    std::string input;
    std::string input_error;
    // A fatal error: raised by the algorithm with ExceptionThrow in `step`
    // (the algorithm's operation), or, with code 0, a module that did not
    // answer the handshake.
    bool fatal = false;
    uint32_t fatal_code = 0;
    std::string fatal_text;
    std::string fatal_file;
    uint32_t fatal_line = 0;
    std::string fatal_step;
    // The event-log line the algorithm or scheme posted last in that step
    // before the error (its own text aside): what went wrong, in its words.
    std::string fatal_reason;
    std::vector<std::string> event_log;
    std::vector<std::string> warnings;
    // What the read operations brought back, image blocks from 0 on, without
    // the erased blocks that end it.
    std::vector<uint8_t> read_back;
    // The image holds data past what the program operation handed to the
    // parts (the scheme's program range ends before it): the job failed and
    // nothing was saved. Says the image's size, the range and the setting.
    std::string image_past_range;
    // Notes on what the job did that the user should know (a scheme that
    // programs only part of the image).
    std::vector<std::string> notes;
    // A stop asked by a signal (its number): the job ended at a safe point.
    int stopped_by = 0;
    // Saving the socket state: the sockets saved, and why the state was not
    // saved (an I/O failure naming the file, or a policy's reason).
    std::vector<unsigned> saved;
    std::string save_error;
    std::string not_saved;
    SocketRecord sockets[4];   // by host socket number - 1
};

class JobDriver : private NandObserver {
public:
    // Loads the module and makes the handshake with the programmer's host;
    // Ready() tells whether the algorithm answered (if not, the record holds
    // a fatal error of step "handshake" with the module's error).
    explicit JobDriver(Programmer& prog, ose::OSTIME timeout_ms = 5000);
    ~JobDriver() override;
    JobDriver(const JobDriver&) = delete;
    JobDriver& operator=(const JobDriver&) = delete;

    bool Ready() const { return m_alg != nullptr; }
    const std::string& Error() const { return m_module.Error(); }
    // The algorithm's interfaces, for a caller that calls an operation itself.
    SvAlgorithm* Algorithm() const { return m_alg; }
    FlashAlg* Flash() const { return static_cast<FlashAlg*>(m_alg); }
    AlgImagePaging* Paging() const { return FlashAlg64::PagingOf(m_alg); }

    // --- The job's steps ---
    // Each records the operation's result; a fatal error the algorithm
    // raises passes to the caller as HostError.
    void Initialize();
    int PowerUp();
    int IdCheck();
    int Erase();
    int BlankCheck();
    // Stop at the first window that does not succeed and return its result.
    int Program(const Windows& w = Windows());
    int Verify(const Windows& w = Windows());
    // *out receives the range's bytes as the read left them.
    int Read(const Windows& w = Windows(), std::vector<uint8_t>* out = nullptr);
    int PowerDown();
    int Run(JobOp op, const Windows& w = Windows(), std::vector<uint8_t>* out = nullptr);

    // A whole job: Initialize, power-up, the plan's operations until one does
    // not succeed, power-down. A fatal error ends it and is recorded.
    const JobRecord& Run(const JobPlan& plan);
    // Destroys the algorithm and ends the module, once; what went wrong there
    // and the memory the algorithm did not give back become warnings.
    void Finish();

    // The record as it stands: the operations so far and, per socket, what
    // the host and the parts show now.
    const JobRecord& Record();
    // What each device block of the host socket's part holds now.
    std::vector<BlockCell> MapOf(unsigned host_socket);

private:
    void PageProgrammed(const NandChip& chip, uint32_t block, uint32_t page) override;
    void PageRead(const NandChip& chip, uint32_t block, uint32_t page) override;

    int Windowed(JobOp op, const Windows& w, std::vector<uint8_t>* out);
    int Note(const char* name, int result);
    void Step(const char* algorithm_step, const char* job_step);
    uint32_t LastDataBlock() const;
    void CheckImageRange(JobOp op, uint32_t last, int64_t reach, bool before);
    int64_t SurveyProgramRange();
    void WarnUnaskedFeatures();
    bool StopAsked();
    void Place(unsigned host_socket, uint32_t device_block, bool programmed);
    void NoteBadBlocks();
    void AppendReadBack(uint32_t first_block, const std::vector<uint8_t>& bytes);

    struct SocketTrack {
        std::map<std::pair<uint32_t, uint32_t>, size_t> index;   // (image, device) -> placement
        std::vector<Placement> placements;
        size_t last = static_cast<size_t>(-1);
        uint64_t programs = 0;
        std::vector<bool> programmed;   // device blocks with a page programmed in this job
    };

    Programmer& m_prog;
    ModuleRunner m_module;
    SvAlgorithm* m_alg = nullptr;
    bool m_finished = false;
    JobOp m_running = JobOp::IdCheck;
    bool m_windowed = false;   // a program or verify window is with the algorithm
    std::string m_step;
    JobRecord m_record;
    SocketTrack m_track[4];   // by host socket number - 1
    bool m_want_map = false;
    std::function<void(JobOp, uint32_t, uint32_t)> m_progress;
    std::function<void(const std::string&)> m_step_shown;
    std::vector<uint8_t> m_buf;
    int64_t m_program_reach = -1;   // the highest image block program handed to the parts
    struct Signature {
        uint64_t erases = 0;
        std::vector<uint32_t> flags;
        bool operator==(const Signature& o) const { return erases == o.erases && flags == o.flags; }
    };
    Signature m_before[4];   // each part as the job found it

public:
    static Signature SignatureOf(const NandChip& chip);
    // True when the job changed the part in the host socket: a page
    // programmed, a block erased or a block flag changed.
    bool Changed(unsigned host_socket);
};

// A whole job from its description: the programmer, the image from files
// (a file at image block 0 and parts at chosen blocks), the plan. The socket
// state files of the sockets the job changed are saved when the job ran to
// its end (no fatal error, no stop asked, the image fit the scheme's range);
// a save that fails is in save_error. Never throws for
// what the job's input or the algorithm did: that is in the record.
struct ImagePartFile {
    uint32_t block;
    std::string file;
};

struct JobSetup {
    ProgrammerConfig programmer;
    std::string image;   // empty: none
    std::vector<ImagePartFile> image_parts;
    JobPlan plan;
};

JobRecord ExecuteJob(const JobSetup& setup);

}   // namespace sim

#endif
