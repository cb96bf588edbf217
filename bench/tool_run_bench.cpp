// The whole `nandprog run` process as a user runs it, for a full-device job:
// a random image (main and spare) of the 4076 blocks "Skip Bad Blocks" programs
// with "BB: max allowed" 20 on a 4096-block part, written by the benchmark, 20
// factory bad blocks per socket, program and verify on four sockets.
//
// Cases, each timed as wall time of the process and its peak resident
// memory (the child's maximum RSS):
//   memory      the sockets held in memory for the job
//   state_new   the same job into an empty state directory
//   state_again the same job again on that state directory (load and save)
//   four_images one job per socket, each with an image of its own, into one
//               state directory (its size against four times the image)
//
// In the same run the copy bound: four memcpy and four memcmp of the image
// into memory touched beforehand. Reported: wall, ratio to the bound, peak
// RSS against the image, the state directory's size against the image.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImagePattern.h"

namespace {

namespace fs = std::filesystem;

const uint32_t kBlocks = 4096;
const uint32_t kMaxBad = 20;
// "Skip Bad Blocks" with kMaxBad allowed programs the device less that many
// blocks: the image fills that range.
const uint32_t kImageBlocks = kBlocks - kMaxBad;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A scratch directory for the images, job files and state directories.
struct Scratch {
    Scratch()
    {
        char tmpl[] = "/tmp/np_tool_bench.XXXXXX";
        const char* p = mkdtemp(tmpl);
        dir = p ? p : "";
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
    std::string dir;
};

Scratch& Work()
{
    static Scratch s;
    return s;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// The image file for `seed`, written once.
const std::string& ImageFile(uint32_t seed)
{
    static std::map<uint32_t, std::string> files;
    std::string& f = files[seed];
    if (f.empty()) {
        f = Work().dir + "/image" + std::to_string(seed) + ".bin";
        if (!WriteBytes(f, sim::RandomImage(kImageBlocks, seed)))
            f.clear();
    }
    return f;
}

// The copy bound: four memcpy and four memcmp of the image into memory
// that was touched beforehand (best of three).
double CopyBound(const std::vector<uint8_t>& img)
{
    std::unique_ptr<uint8_t[]> sockets[4];
    for (auto& s : sockets) {
        s.reset(new uint8_t[img.size()]);
        std::memset(s.get(), 0, img.size());
    }
    double best = 1e9;
    int diff = 0;
    for (int pass = 0; pass < 3; pass++) {
        auto t0 = std::chrono::steady_clock::now();
        for (auto& s : sockets)
            std::memcpy(s.get(), img.data(), img.size());
        for (auto& s : sockets)
            diff |= std::memcmp(s.get(), img.data(), img.size());
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
    }
    benchmark::DoNotOptimize(diff);
    return best;
}

std::string JobText(const std::string& image, const std::string& state, const std::vector<unsigned>& sockets)
{
    std::string t = "device = \"HYN_H9DA4GH2GHAMER_FBGA-107_K402_16bit\"\n"
                    "job = \"program\"\n"
                    "operations = [\"program\", \"verify\"]\n"
                    "image = \"" + image + "\"\n";
    if (!state.empty())
        t += "state = \"" + state + "\"\n";
    t += "sockets = [";
    for (size_t i = 0; i < sockets.size(); i++)
        t += (i ? ", " : "") + std::to_string(sockets[i]);
    t += "]\non_fail = \"continue\"\n\n[features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = " + std::to_string(kMaxBad) + "\n";
    std::mt19937 gen(7);
    for (unsigned s = 1; s <= 4; s++) {
        t += "\n[socket." + std::to_string(s) + "]\nfactory_bad = [";
        std::vector<uint32_t> bad;
        while (bad.size() < kMaxBad) {
            uint32_t b = 1 + gen() % (kBlocks - 1);
            if (std::find(bad.begin(), bad.end(), b) == bad.end())
                bad.push_back(b);
        }
        std::sort(bad.begin(), bad.end());
        for (size_t i = 0; i < bad.size(); i++)
            t += (i ? ", " : "") + std::to_string(bad[i]);
        t += "]\n";
    }
    return t;
}

struct RunResult {
    bool ok = false;
    double wall = 0;
    double peak_mib = 0;
    double user_s = 0;   // the child's CPU time, less sensitive to load than wall
    double sys_s = 0;
    std::string error;
};

// Runs `nandprog run <job>` as a process of its own.
RunResult RunTool(const std::string& job_text, const std::string& name)
{
    RunResult r;
    const std::string job = Work().dir + "/" + name + ".toml";
    {
        std::ofstream out(job, std::ios::trunc);
        out << job_text;
    }
    const std::string log = Work().dir + "/" + name + ".log";
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::freopen(log.c_str(), "w", stdout);
        (void)f;
        dup2(STDOUT_FILENO, STDERR_FILENO);
        execl(NP_NANDPROG_PATH, "nandprog", "run", job.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        r.error = "fork failed";
        return r;
    }
    int status = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof ru);
    wait4(pid, &status, 0, &ru);
    r.wall = Seconds(std::chrono::steady_clock::now() - t0);
    r.peak_mib = ru.ru_maxrss / 1024.0;
    r.user_s = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
    r.sys_s = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) {
        // The scratch directory goes with the benchmark: keep the tool's last
        // line in the error.
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty())
                last = line;
        r.error = "nandprog run " + name + " failed (exit " + std::to_string(WEXITSTATUS(status)) + "): " + last;
    }
    return r;
}

uint64_t DirBytes(const std::string& dir)
{
    uint64_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec))
            n += e.file_size(ec);
    return n;
}

void Report(benchmark::State& state, const RunResult& r, double bound, double image_mib)
{
    state.SetIterationTime(r.wall);
    state.counters["wall_s"] = r.wall;
    state.counters["bound_s"] = bound;
    state.counters["ratio_vs_bound"] = r.wall / bound;
    state.counters["peak_MiB"] = r.peak_mib;
    state.counters["peak_vs_image"] = r.peak_mib / image_mib;
    state.counters["user_s"] = r.user_s;
    state.counters["sys_s"] = r.sys_s;
}

// case 0: memory; 1: new state directory; 2: the same job again on it;
// 3: four images, one per socket, into one state directory.
void BM_ToolRun(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const std::string& image = ImageFile(12345);
    if (image.empty()) {
        state.SkipWithError("cannot write the image file");
        return;
    }
    std::vector<uint8_t> img = sim::RandomImage(kImageBlocks, 12345);
    const double image_mib = img.size() / (1024.0 * 1024.0);
    const double bound = CopyBound(img);
    img.clear();
    img.shrink_to_fit();
    // The other cases' directories go first: the disk holds one at a time.
    for (int k = 1; k <= 3; k++) {
        std::error_code ec;
        if (k != which)
            fs::remove_all(Work().dir + "/state" + std::to_string(k), ec);
    }
    for (auto _ : state) {
        const std::string dir = Work().dir + "/state" + std::to_string(which);
        std::error_code ec;
        if (which != 2)
            fs::remove_all(dir, ec);
        RunResult r;
        if (which == 0) {
            r = RunTool(JobText(image, "", {1, 2, 3, 4}), "memory");
        } else if (which == 1) {
            r = RunTool(JobText(image, dir, {1, 2, 3, 4}), "state_new");
        } else if (which == 2) {
            if (!fs::exists(dir))
                r = RunTool(JobText(image, dir, {1, 2, 3, 4}), "state_first");
            if (r.ok || fs::exists(dir))
                r = RunTool(JobText(image, dir, {1, 2, 3, 4}), "state_again");
        } else {
            double wall = 0, peak = 0, user = 0, sys = 0;
            for (unsigned s = 1; s <= 4 && (s == 1 || r.ok); s++) {
                const std::string& own = ImageFile(1000 + s);
                r = RunTool(JobText(own, dir, {s}), "four_images_" + std::to_string(s));
                wall += r.wall;
                user += r.user_s;
                sys += r.sys_s;
                peak = std::max(peak, r.peak_mib);
            }
            r.wall = wall;
            r.user_s = user;
            r.sys_s = sys;
            r.peak_mib = peak;
        }
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        Report(state, r, bound, image_mib);
        if (which != 0) {
            const double dir_mib = DirBytes(dir) / (1024.0 * 1024.0);
            state.counters["state_dir_MiB"] = dir_mib;
            state.counters["state_dir_vs_image"] = dir_mib / image_mib;
        }
    }
}

BENCHMARK(BM_ToolRun)
    ->ArgNames({"case"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}   // namespace
