// Runs the built nandprog as a user does, through the shell, and keeps its
// exit status and everything it printed (stdout and stderr together).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#ifndef NANDPROG_EXE
#error "NANDPROG_EXE names the tool under test"
#endif

namespace testsupport {

struct ToolRun {
    int status;   // the exit status; -1 when the tool did not exit by itself
    std::string out;
};

// args: the tool's arguments, or a whole command line that starts with "sh ".
inline ToolRun Nandprog(const std::string& args)
{
    std::string cmd = (args.compare(0, 3, "sh ") == 0 ? args : std::string(NANDPROG_EXE) + " " + args) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r{-1, ""};
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace testsupport
