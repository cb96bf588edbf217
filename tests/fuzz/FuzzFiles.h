// A scratch folder for targets whose reader takes a file: one per process,
// removed at exit.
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
        const char* tmp = getenv("TMPDIR");
        std::string* d = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/np-fuzz-" + std::to_string(getpid()));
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
