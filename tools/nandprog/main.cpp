// nandprog: the simulated gang NAND programmer on the command line.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstring>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "BBSchemeRegistry.h"
#include "DeviceDef.h"
#include "SimHost.h"
#include "SocketStore.h"
#include "lm_static_init.h"
#include "JobFile.h"
#include "ImagePattern.h"
#include "JobRunner.h"

#ifndef NANDPROG_VERSION
// Fallback for builds that do not define NANDPROG_VERSION themselves; a definition given on the
// compiler command line wins.
#define NANDPROG_VERSION "0.0.0"
#endif

// Declares the four subcommands first, then parses, then enters the one block whose subcommand was
// given. The options write straight into the locals declared beside them, so those locals must
// stay in scope until parsing is done, and their initial values serve as the defaults. Each block
// returns its own exit status; only the run block hands over to the job runner, whose status is
// passed on unchanged.
int main(int argc, char** argv)
{
    CLI::App app{"nandprog: program, verify, read and erase NAND parts on a simulated gang programmer (" +
                 std::string(DeviceName()) + ")"};
    app.set_version_flag("--version", std::string("nandprog ") + NANDPROG_VERSION);
    // Exactly one subcommand must be given. Calling the tool with none is a parse error, so it
    // ends with status 64 instead of silently doing nothing.
    app.require_subcommand(1);

    nandprog::RunOptions opt;
    std::string job_path;
    CLI::App* run = app.add_subcommand("run", "Run a job file on the simulated sockets");
    run->add_option("job", job_path, "The job file (TOML)")->required();
    run->add_flag("--debug", opt.debug_to_stderr, "Echo the algorithm's debug console to stderr");
    run->add_option("--debug-log", opt.debug_file, "Append the algorithm's debug console to this file");
    run->add_option("--json", opt.json_file, "Write the job's results as JSON to this file");
    run->add_option("--map", opt.map_file, "Draw every socket's blocks as an SVG map in this file");
    run->footer(
        "Job-file keys (TOML): device, job (program|verify|blank|erase|read), operations (id, erase, blank,\n"
        "program, verify, read), image, image_parts = [{ block, file }], state, sockets, on_fail\n"
        "(continue|stop), fpga, image_source (window|stream), window_blocks, output (read jobs),\n"
        "factory_mark_words, work_space, host_flag_8, [features] (special features by their exact names),\n"
        "[socket.N] (factory_bad, program_fail, erase_fail, bitflips, stuck_busy, wrong_id, goes_bad, seed).\n"
        "The README's \"Running a job\" and \"Socket faults\" describe each.\n"
        "\n"
        "Exit status: 0 the job succeeded; 1, 2, 3, 6, 10, 11, 12 the job result of the first failing\n"
        "operation; 64 bad usage; 65 bad input (job file, image, special features the set-up refused);\n"
        "70 a fatal algorithm error; 74 a file asked for could not be written (socket state, output,\n"
        "--json, --map, --debug-log); 75 another job holds the state directory; 130 / 143 stopped by\n"
        "SIGINT / SIGTERM.");

    std::string pattern = "stamp";
    uint32_t blocks = 40;
    uint32_t seed = 1;
    std::string image_out;
    CLI::App* make = app.add_subcommand("make-image", "Write an image file for demonstrations and tests");
    // The membership check lets the code below treat everything other than "stamp" as the random
    // pattern.
    make->add_option("--pattern", pattern, "stamp (pages name their block and page) or random")
        ->check(CLI::IsMember({"stamp", "random"}));
    make->add_option("--blocks", blocks, "Image blocks (1..4096)")->check(CLI::Range(1, 4096));
    make->add_option("--seed", seed, "Seed of the random pattern");
    make->add_option("-o,--output", image_out, "The image file to write")->required();

    bool schemes_json = false;
    CLI::App* schemes = app.add_subcommand(
        "schemes", "List the bad-block schemes, in registry order: ID in decimal, a tab, in hex, a tab, the name");
    schemes->add_flag("--json", schemes_json,
                      "As JSON: ID (decimal and hex), name, source file and its path in the repository");

    std::string dump_state, dump_out, dump_blocks;
    unsigned dump_socket = 0;
    CLI::App* dump = app.add_subcommand("dump", "Write a socket's pages as raw 2112-byte pages, block by block");
    dump->add_option("--state", dump_state, "The job's socket state directory")->required();
    dump->add_option("--socket", dump_socket, "Host socket number 1..4")->required()->check(CLI::Range(1, 4));
    dump->add_option("-o,--output", dump_out, "The file to write")->required();
    dump->add_option("--blocks", dump_blocks, "Blocks A-B (default: the whole device)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too; exit() prints the right text and returns 0
        // for those. Its own nonzero codes are folded into 64 so that they cannot be mistaken for
        // a job result code such as 1 or 2.
        int rc = app.exit(e);
        return rc == 0 ? 0 : nandprog::EXIT_USAGE;
    }

    if (*run) {
        nandprog::JobSpec request;
        try {
            request = nandprog::LoadJobFile(job_path);
        } catch (const nandprog::JobFileError& e) {
            std::cerr << e.what() << "\n";
            return nandprog::EXIT_BAD_INPUT;
        }
        // Progress is shown only when stderr is a terminal, which keeps it out of redirected logs.
        opt.progress = isatty(STDERR_FILENO) != 0;
        // SIGINT and SIGTERM ask the job to stop at its next safe point.
        struct sigaction sa;
        // Zeroing also leaves sa_flags at 0, so SA_RESTART is off and a blocking system call can
        // return early with EINTR when a signal arrives.
        std::memset(&sa, 0, sizeof(sa));
        // The lambda captures nothing, which is what lets it convert to the plain function pointer
        // sigaction needs. It passes the signal number on, and the exit status is built from that:
        // SIGINT is 2, giving 128 + 2 = 130.
        sa.sa_handler = [](int sig) { sim::RequestStop(sig); };
        sigemptyset(&sa.sa_mask);
        // Installed only after the job file has loaded; until then a signal ends the process in
        // the default way.
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        return nandprog::RunJob(request, opt, std::cout, std::cerr);
    }
    if (*schemes) {
        // The registry is set up before its entries are counted and read.
        BBSchemeRegistryInit();
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < BBSchemeCount(); i++) {
            BBSchemeInfo info;
            // An index that yields no entry is skipped, so the list can be shorter than the count.
            if (!BBSchemeInfoGet(i, &info))
                continue;
            // At least two hex digits: 5 becomes 0x05 and 300 becomes 0x12C. The longest result
            // for a 32-bit value is ten characters plus the terminator, which fits.
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%02X", static_cast<unsigned>(info.id));
            // Text rows go out at once, while JSON entries are collected so that the output is one
            // array, printed as [] when there are no entries.
            if (schemes_json)
                list.push_back({{"id", info.id},
                                {"hex", hex},
                                {"name", info.name},
                                {"file", info.file},
                                {"path", info.path}});
            else
                std::cout << info.id << "\t" << hex << "\t" << info.name << "\n";
        }
        if (schemes_json)
            std::cout << list.dump(2) << "\n";
        return nandprog::EXIT_OK;
    }
    if (*dump) {
        // The default range covers all 4096 blocks, 0 to 4095. The parser is called only when
        // --blocks was given.
        uint32_t first = 0, last = 4095;
        if (!dump_blocks.empty() && !nandprog::ParseBlockRange(dump_blocks, 4095, &first, &last)) {
            std::cerr << "--blocks: '" << dump_blocks << "' is not a range A-B of blocks 0..4095\n";
            return nandprog::EXIT_USAGE;
        }
        std::string path = dump_state + "/" + sim::StateFileName(dump_socket);
        // Checks the output against the state files of all four sockets and the lock file, not
        // just the socket being dumped. This has to come before the output is opened, because
        // opening truncates: a dump of socket 1 aimed at socket 2's state file would wipe it.
        for (unsigned s = 1; s <= 4; s++) {
            const std::string state_file = dump_state + "/" + sim::StateFileName(s);
            if (nandprog::SameFile(dump_out, state_file) || nandprog::SameFile(dump_out, sim::StateLockPath(dump_state))) {
                std::cerr << dump_out << ": is a file of the state directory " << dump_state
                          << "; the dump goes to a file of its own\n";
                return nandprog::EXIT_USAGE;
            }
        }
        try {
            sim::NandChipConfig cfg;
            cfg.socket = dump_socket;
            // The state is read before the output is opened, so a state file that fails to load
            // leaves an existing output file untouched.
            std::unique_ptr<sim::NandChip> chip = sim::ReadSocketState(path, cfg);
            std::ofstream out(dump_out, std::ios::binary | std::ios::trunc);
            if (!out) {
                std::cerr << dump_out << ": cannot write the dump\n";
                return nandprog::EXIT_BAD_INPUT;
            }
            sim::DumpSocket(*chip, first, last, out);
            std::cout << "wrote " << dump_out << ": socket " << dump_socket << ", blocks " << first << "-" << last
                      << "\n";
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return nandprog::EXIT_BAD_INPUT;
        }
        return nandprog::EXIT_OK;
    }
    if (*make) {
        // The seed matters only for the random pattern; with "stamp" it is ignored.
        std::vector<uint8_t> img = pattern == "stamp" ? sim::StampedImage(blocks)
                                                      : sim::RandomImage(blocks, seed);
        std::ofstream out(image_out, std::ios::binary | std::ios::trunc);
        // The write is attempted only if the open succeeded, and the stream it returns is tested,
        // so both failures share one message.
        if (!out || !out.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()))) {
            std::cerr << image_out << ": cannot write the image\n";
            return nandprog::EXIT_BAD_INPUT;
        }
        std::cout << "wrote " << image_out << ": " << blocks << " blocks, " << img.size() << " bytes (" << pattern
                  << ")\n";
        return nandprog::EXIT_OK;
    }
    // Parsing has already insisted on a subcommand, and each block above returns, so this is a
    // fallback that also gives every path a return value.
    return nandprog::EXIT_USAGE;
}
