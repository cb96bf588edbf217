// nandprog: the simulated gang NAND programmer on the command line.
#include <unistd.h>

#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "DeviceDef.h"
#include "JobFile.h"
#include "ImageMaker.h"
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
    run->add_option("--json", opt.json_file, "Write the job's results as JSON to this file");
    run->add_option("--map", opt.map_file, "Draw every socket's blocks as an SVG map in this file");

    std::string pattern = "stamp";
    uint32_t blocks = 40;
    uint32_t seed = 1;
    std::string image_out;
    CLI::App* make = app.add_subcommand("make-image", "Write an image file for demonstrations and tests");
    make->add_option("--pattern", pattern, "stamp (pages name their block and page) or random")
        ->check(CLI::IsMember({"stamp", "random"}));
    make->add_option("--blocks", blocks, "Image blocks (1..4096)")->check(CLI::Range(1, 4096));
    make->add_option("--seed", seed, "Seed of the random pattern");
    make->add_option("-o,--output", image_out, "The image file to write")->required();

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
        opt.progress = isatty(STDERR_FILENO) != 0;
        return nandprog::RunJob(spec, opt, std::cout, std::cerr);
    }
    if (*make) {
        std::vector<uint8_t> img = pattern == "stamp" ? nandprog::MakeStampImage(blocks)
                                                      : nandprog::MakeRandomImage(blocks, seed);
        std::ofstream out(image_out, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()))) {
            std::cerr << image_out << ": cannot write the image\n";
            return nandprog::EXIT_BAD_INPUT;
        }
        std::cout << "wrote " << image_out << ": " << blocks << " blocks, " << img.size() << " bytes (" << pattern
                  << ")\n";
        return nandprog::EXIT_OK;
    }
    return nandprog::EXIT_USAGE;
}
