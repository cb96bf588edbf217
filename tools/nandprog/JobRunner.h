// Runs a job on the simulated programmer: loads the algorithm module, makes
// the handshake, calls the job's operations and reports what happened.
#ifndef TOOLS_NANDPROG_JOBRUNNER_H
#define TOOLS_NANDPROG_JOBRUNNER_H

#include <ostream>
#include <string>

#include "JobFile.h"

namespace nandprog {

// Exit statuses of the tool.
enum {
    EXIT_OK = 0,
    EXIT_USAGE = 64,
    EXIT_BAD_INPUT = 65,
    EXIT_FATAL = 70
};

struct RunOptions {
    bool debug_to_stderr = false;   // echo the debug console to stderr
    std::string debug_file;         // and/or append it to this file
};

// Runs the job; prints the event log and results to out, errors to err.
// Returns the tool's exit status.
int RunJob(const JobSpec& spec, const RunOptions& opt, std::ostream& out, std::ostream& err);

}  // namespace nandprog

#endif
