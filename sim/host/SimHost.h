// The simulated host: the programmer's host engine as the algorithm sees it
// through FlashProgAPI, driven by a job.
//
// It keeps the job's special features, the image, block selections, the
// event log, socket states and failure reports, working memory with its
// accounting, and a trace of supplies, pins and power. ExceptionThrow ends
// the running operation with a C++ exception (HostError) that the caller of
// the algorithm catches at its call boundary.
#ifndef SIM_HOST_SIMHOST_H
#define SIM_HOST_SIMHOST_H

#include <stdint.h>

#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "SimHardware.h"
#include "SimImage.h"

namespace sim {

// A fatal error the algorithm raised through ExceptionThrow.
class HostError : public std::exception {
public:
    HostError(uint32_t code, uint32_t line, std::string file, std::string text);
    const char* what() const noexcept override { return m_what.c_str(); }
    uint32_t code;
    uint32_t line;
    std::string file;
    std::string text;

private:
    std::string m_what;
};

enum class FailPolicy { Continue, Stop };

struct FailReport {
    uint32_t op;
    uint32_t skt_mask;
    uint64_t address;
    uint32_t info;
    bool answer;
    std::string step;     // the job's step when it came (SimHost::SetStep)
    // What went wrong in the algorithm's or the scheme's words: the last
    // event-log line posted in the step before the report, or, where a
    // scheme gives its reason on the debug console only, the last line
    // there saying "error" printed after that event-log line; empty when
    // neither was.
    std::string reason;
};

// A log line without its line end and trailing blanks.
std::string TrimLine(std::string text);

// Asks every simulated host to stop the running job at its next safe point:
// SysEvtChk answers nonzero from then on. Safe to call from a signal handler.
void RequestStop(int signal_number);
// The signal number a stop was asked with, 0 when none was.
int StopRequested();

struct HostConfig {
    std::map<std::string, uint32_t> features;         // u32 special features, exact names
    std::map<std::string, std::string> text_features;  // text special features
    std::vector<unsigned> sockets = {1, 2, 3, 4};      // host socket numbers taking part
    FailPolicy on_fail = FailPolicy::Continue;
    int job_type = 1;                                  // JobTypeGet: 1 program job
    uint32_t host_op = HOST_OP_PROGRAM;                // OpInfoGet word 0
    bool word_order_flag = true;                       // what HostFlagGet(8) answers
    uint64_t mem_limit = 256ull << 20;                 // bytes MemAlloc may hand out at once
    int mem_fail_at = -1;                              // the n-th MemAlloc (from 0) answers NULL
    uint32_t work_space_bytes = 1u << 20;
    int abort_after = -1;                              // SysEvtChk answers nonzero from this call on
    int image_read_short_at = -1;                      // the n-th ImageRead (from 0) gives one byte less
};

class SimHost : public FlashProgAPI {
public:
    SimHost(const HostConfig& cfg, SimHardware& hw);
    ~SimHost() override;

    SimImage& Image() { return m_image; }
    const HostConfig& Config() const { return m_cfg; }

    // --- What the host shows of the job ---
    const std::vector<std::string>& EventLog() const { return m_evtlog; }
    const std::vector<FailReport>& FailReports() const { return m_fail_reports; }
    const std::vector<std::string>& Trace() const { return m_trace; }
    uint64_t MemInUse() const { return m_mem_in_use; }
    uint64_t MemPeak() const { return m_mem_peak; }
    size_t MemBlocksInUse() const { return m_mem_blocks.size(); }
    // Frees what the algorithm did not give back; returns a text per leak.
    std::vector<std::string> ReclaimLeaks();
    bool Selected(uint32_t kind, uint32_t block) const;
    // Socket state of a host socket number (1..4): 1 active, 4 off.
    uint32_t HostSocketState(unsigned socket) const;
    void ClearEventLog() { m_evtlog.clear(); }

    // --- FlashProgAPI ---
    void Supply1LevelSet(uint32_t level, int settle) override;
    void Supply2LevelSet(uint32_t level, int settle) override;
    void Supply3LevelSet(uint32_t level, int settle) override;
    void PinLevelSet(uint32_t pin, uint32_t level, uint32_t arg3, uint32_t arg4) override;
    int SysEvtChk() override;
    void PinConfigure(uint32_t pin, uint32_t mode, uint32_t level) override;
    void DelayFine(uint32_t count) override;
    void DelayCoarse(uint32_t count) override;
    void* SktPortAddrGet() override;
    void* GangSktBaseAddrGet() override;
    void* GangSktCmpAddrGet() override;
    void* GangSktMaskAddrGet() override;
    const char* InfoTextGet(uint32_t id) override;
    bool HostFlagGet(uint32_t id) override;
    void* SingleSktBaseAddrGet() override;
    void NandControlPinsSet(uint32_t mode, uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle) override;
    bool SocketFailReport(uint32_t op, uint32_t skt_mask, uint64_t address, uint32_t info) override;
    bool BlockSelectGet(uint32_t kind, uint32_t block) override;
    void BlockSelectSet(uint32_t kind, uint32_t block, bool on) override;
    void AccessTimingSet(uint32_t value) override;
    void* MemAlloc(uint32_t bytes) override;
    void MemFree(void* p) override;
    bool SFValueGet(const char* name, uint32_t* value) override;
    bool SFStringGet(const char* name, char** text) override;
    void EvtLogPost(const char* text) override;
    bool PinValidChk(uint32_t pin) override;
    void ExceptionThrow(uint32_t code, uint32_t line, const char* file, const char* text) override;
    void SocketStateSet(uint32_t state, uint32_t socket) override;
    const uint32_t* OpInfoGet() override;
    uint32_t SocketStateGet(uint32_t socket) override;
    uint32_t WorkSpaceGet(void** area) override;
    uint32_t ImageRead(uint64_t offset, void** dst, uint32_t len) override;
    void SktAccessModeSet(uint32_t mode) override;
    void* HwRegisterPtrGet(uint32_t id) override;
    void BBScanModeSet(bool on) override;
    void DevicePoweredSet(bool on) override;
    void BlockSelectCommit() override;
    int JobTypeGet() override;
    bool ZBStreamCtrl(uint32_t command, uint64_t* kind, uint64_t* position, uint64_t* aux) override;

    // Names the job's step now running (a failure report keeps it, with the
    // event log's length when the step began).
    void SetStep(const std::string& step);
    // Every special-feature name the algorithm and the scheme asked for.
    const std::set<std::string>& FeaturesAsked() const { return m_features_asked; }
    // Event-log lines there were when the step now running began.
    size_t StepLogFrom() const { return m_step_log_from; }

    // The host's operation word (OpInfoGet word 0) for the next call.
    void SetHostOp(uint32_t op) { m_op_info[0] = op; }

    // The image block the algorithm last asked the program selection of
    // (BlockSelectGet(1, n)); -1 when it has not asked since the last
    // ForgetProgramSelectAsked. Program and verify ask it of each image block
    // before they work on it, so what the parts do next belongs to that block.
    int64_t ProgramSelectAsked() const { return m_program_select_asked; }
    void ForgetProgramSelectAsked() { m_program_select_asked = -1; }

    // A range survey: while it lasts no block is selected, and the host
    // notes the run of program selections the algorithm asks, one image
    // block after the other from the first it asks. A blank check walks
    // every image block below the scheme's program bound that way and,
    // with nothing selected, touches no page. A failure report in the
    // survey is not the job's: it is kept out of the record and spoils the
    // survey.
    void BeginRangeSurvey();
    // The last image block of that run; -1 when none was asked or a
    // failure was reported.
    int64_t EndRangeSurvey();

private:
    void TraceLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::string ReasonNow() const;

    HostConfig m_cfg;
    SimHardware& m_hw;
    SimImage m_image;
    std::vector<std::string> m_evtlog;
    std::vector<FailReport> m_fail_reports;
    std::vector<std::string> m_trace;
    uint32_t m_skt_state[4];               // by host socket number - 1
    // Block selections per kind (0 erase, 1 program): in force and pending.
    std::vector<uint8_t> m_select[2];
    std::vector<uint8_t> m_pending[2];
    std::map<void*, uint32_t> m_mem_blocks;
    uint64_t m_mem_in_use = 0;
    uint64_t m_mem_peak = 0;
    int m_mem_calls = 0;
    int m_image_reads = 0;
    int m_evt_calls = 0;
    int64_t m_program_select_asked = -1;
    bool m_survey = false;
    bool m_survey_spoilt = false;
    int64_t m_survey_last = -1;
    std::string m_step;
    size_t m_step_log_from = 0;
    size_t m_console_mark = 0;   // debug-console length at the last event-log line or step
    std::set<std::string> m_features_asked;
    std::vector<uint8_t> m_work_space;
    uint32_t m_op_info[8];
    std::string m_info_text;
    std::string m_string_feature;
};

}  // namespace sim

#endif
