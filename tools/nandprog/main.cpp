// nandprog: the simulated gang NAND programmer on the command line.
#include <iostream>

#include <CLI/CLI.hpp>

#include "DeviceDef.h"
#include "JobFile.h"
#include "JobRunner.h"

#ifndef NANDPROG_VERSION
#define NANDPROG_VERSION "0.0.0"
#endif

int main(int argc, char** argv)
{
    CLI::App app{"nandprog: program, verify, read and erase NAND parts on a simulated gang programmer (" +
                 std::string(DeviceName()) + ")"};
    app.set_version_flag("--version", std::string("nandprog ") + NANDPROG_VERSION);
    app.require_subcommand(1);

    nandprog::RunOptions opt;
    std::string job_path;
    CLI::App* run = app.add_subcommand("run", "Run a job file on the simulated sockets");
    run->add_option("job", job_path, "The job file (TOML)")->required();
    run->add_flag("--debug", opt.debug_to_stderr, "Echo the algorithm's debug console to stderr");
    run->add_option("--debug-log", opt.debug_file, "Append the algorithm's debug console to this file");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : nandprog::EXIT_USAGE;
    }

    if (*run) {
        nandprog::JobSpec spec;
        try {
            spec = nandprog::LoadJobFile(job_path);
        } catch (const nandprog::JobFileError& e) {
            std::cerr << e.what() << "\n";
            return nandprog::EXIT_BAD_INPUT;
        }
        return nandprog::RunJob(spec, opt, std::cout, std::cerr);
    }
    return nandprog::EXIT_USAGE;
}
