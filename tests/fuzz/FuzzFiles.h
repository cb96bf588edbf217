// A scratch folder for targets whose reader takes a file: one per process,
// removed at exit ($TMPDIR, else /dev/shm, else /tmp).
#ifndef TESTS_FUZZ_FUZZFILES_H
#define TESTS_FUZZ_FUZZFILES_H

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz {

// The name is kept for the life of the process (never destroyed), so that
// the exit handler that removes the folder can still read it.
inline const std::string& ScratchFolder()
{
    static const std::string* dir = [] {
        // Memory-backed when the machine has it: the targets write a file
        // per input, and a disk makes them wait on it.
        const char* tmp = getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string* d = new std::string(base + "/np-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(*d);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return d;
    }();
    return *dir;
}

inline std::string WriteScratch(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace fuzz

#endif
