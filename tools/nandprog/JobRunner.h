// Runs a job file on the simulated programmer through the job driver and
// reports what happened on each socket: text, JSON and an SVG block map.
#ifndef TOOLS_NANDPROG_JOBRUNNER_H
#define TOOLS_NANDPROG_JOBRUNNER_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "JobDriver.h"
#include "JobFile.h"

namespace nandprog {

// Exit statuses of the tool besides the job result codes (1, 2, 3, 6, 10,
// 11, 12) of a failing operation: 74 when a file the user asked for (the
// socket state, a read job's output, the JSON report, the map, the debug
// log) could not be written, 75 when another job holds the state directory,
// and 128 + N when signal N stopped the job.
enum {
    EXIT_OK = 0,
    EXIT_USAGE = 64,
    EXIT_BAD_INPUT = 65,
    EXIT_FATAL = 70,
    EXIT_IO = 74,
    EXIT_BUSY = 75,
    EXIT_SIGNAL = 128
};

struct RunOptions {
    bool debug_to_stderr = false;   // echo the debug console to stderr
    std::string debug_file;         // and/or append it to this file
    std::string json_file;          // write the report as JSON here
    std::string map_file;           // draw the block map of every socket as SVG here
    bool progress = false;          // a progress line on stderr (a terminal)
};

// One failure the algorithm reported for a socket.
struct SocketFailure {
    uint32_t op;        // DEV_OP_E
    std::string what;   // its name
    uint64_t address;   // block << 12 | page
    uint32_t info;
    std::string step;     // the job's operation it came in ("power-up", "program", ...)
    std::string reason;   // the event-log line the algorithm or scheme posted with it
};

struct SocketReport {
    unsigned number = 0;   // host socket 1..4
    bool took_part = false;
    std::string state;                  // "active", "failed", "off"
    std::vector<uint32_t> bad_blocks;   // marked bad on the part when power-up ended
    std::vector<uint32_t> factory_bad;  // of those, made bad at the factory
    std::vector<uint32_t> grown_bad;    // as the job ends: turned bad, or a program or erase failed
    std::vector<SocketFailure> failures;
    std::vector<sim::BlockCell> map;   // one cell per device block, filled for --map
};

struct OperationReport {
    std::string name;
    int result = 0;   // OP_RESULT_E
};

struct JobReport {
    std::string job;      // job type
    std::string device;   // the part programmed
    std::string scheme;   // "Bad blocking scheme = ..." text, when logged
    int64_t scheme_id = -1;   // "Bad block handling type", when the job gives it
    std::string image;        // the image file, when there is one
    uint64_t image_bytes = 0;
    int exit_status = EXIT_OK;
    bool fatal = false;
    uint32_t fatal_code = 0;
    std::string fatal_text;   // "error <code>: <text> [...]", then the event log's reason
    bool setup_error = false; // the set-up refused the job file's special features (exit 65)
    std::vector<OperationReport> operations;
    std::vector<std::string> event_log;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    // Files the user asked for that could not be written (exit 74).
    std::vector<std::string> io_errors;
    int stopped_by = 0;          // the signal that stopped the job
    std::string state_note;      // what became of the socket state
    SocketReport sockets[4];   // by host socket number - 1
};

// Runs the job; prints progress to err when asked. Never throws for a job
// error: a bad state file or image is reported in the result.
JobReport ExecuteJob(const JobSpec& request, const RunOptions& opt, std::ostream& err);

void PrintReport(const JobReport& r, std::ostream& out);
void WriteJsonReport(const JobReport& r, std::ostream& out);
void WriteSvgMap(const JobReport& r, std::ostream& out);

// Runs the job and writes what the options ask for; returns the exit status.
int RunJob(const JobSpec& request, const RunOptions& opt, std::ostream& out, std::ostream& err);

// The name of an OP_RESULT_E code in reports ("ok", "program failed", ...).
const char* JobResultName(int result);
// The name of a DEV_OP_E code in reports.
const char* DevOpName(uint32_t op);
// The job result code that stands for a socket failure of this operation.
int JobResultOf(uint32_t op);

}   // namespace nandprog

#endif
