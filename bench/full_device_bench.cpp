// A full-device job on four sockets through the whole stack: host,
// algorithm, "Skip Bad Blocks", FPGA model and four parts. Program and
// verify of a random 4096-block image (main and spare) with 20 factory bad
// blocks per socket, the sockets held in memory for the job.
//
// Each engine's time is reported with its ratio to a memcpy of the same
// total bytes measured in the same run: the image copied to four sockets
// and the four sockets compared back. Peak memory is reported against the
// image plus the data written to the sockets plus 64 MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ImagePattern.h"
#include "JobDriver.h"
#include "Programmer.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The memcpy baseline: the image copied to four sockets, the four sockets
// compared back. "fresh": the sockets' memory is new, as a job's parts are,
// so the first touch of every page is part of the copy as it is of the job.
// "warm": the same copy again into memory already touched, the bare bytes.
struct Baseline {
    double fresh;
    double warm;
};

Baseline MemcpySeconds(const std::vector<uint8_t>& img)
{
    std::unique_ptr<uint8_t[]> sockets[4];
    Baseline b;
    int diff = 0;
    for (int pass = 0; pass < 2; pass++) {
        auto t0 = std::chrono::steady_clock::now();
        for (auto& s : sockets) {
            if (pass == 0)
                s.reset(new uint8_t[img.size()]);
            std::memcpy(s.get(), img.data(), img.size());
        }
        for (auto& s : sockets)
            diff |= std::memcmp(s.get(), img.data(), img.size());
        auto t1 = std::chrono::steady_clock::now();
        (pass == 0 ? b.fresh : b.warm) = Seconds(t1 - t0);
    }
    benchmark::DoNotOptimize(diff);
    return b;
}

// The process's peak resident memory since the last ResetPeak, in KiB.
long PeakRssKiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (f && std::fgets(line, sizeof(line), f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    if (f)
        std::fclose(f);
    return kib;
}

void ResetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// engine 0: state machine (accelerated FPGA); 1: Zip-Burst (streamed
// windows on the Nand-ZB FPGA); 2: CPU-driven (standard FPGA).
void BM_FullDeviceJob(benchmark::State& state)
{
    int engine = static_cast<int>(state.range(0));
    uint32_t blocks = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        ResetPeak();
        sim::ProgrammerConfig cfg;
        cfg.fpga = engine == 0 ? sim::FpgaChoice::Accelerated
                               : (engine == 1 ? sim::FpgaChoice::NandZB : sim::FpgaChoice::Standard);
        cfg.host.features["Bad block handling type"] = 1;
        cfg.host.features["BB: max allowed"] = 20;
        std::mt19937 gen(7);
        for (int s = 0; s < 4; s++)
            for (int k = 0; k < 20; k++)
                cfg.sockets[s].factory_bad.push_back(1 + gen() % (blocks - 1));
        sim::Programmer prog(cfg);
        std::string err;
        prog.Host().Image().SetBytes(sim::RandomImage(blocks, 12345), &err);
        sim::JobDriver driver(prog, 60000);
        if (!driver.Ready()) {
            state.SkipWithError(driver.Error().c_str());
            break;
        }
        sim::Windows w;
        w.count = blocks;
        w.stream = engine == 1;
        int bad = 0;
        auto t0 = std::chrono::steady_clock::now();
        try {
            driver.Initialize();
            driver.PowerUp();
            bad |= driver.Program(w);
            bad |= driver.Verify(w);
            driver.PowerDown();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        auto t1 = std::chrono::steady_clock::now();
        driver.Finish();
        long peak = PeakRssKiB();
        double job = Seconds(t1 - t0);
        state.SetIterationTime(job);
        std::vector<uint8_t> img(static_cast<size_t>(blocks) * sim::kImageBlockBytes);
        prog.Host().Image().Read(0, img.data(), static_cast<uint32_t>(img.size()));
        Baseline base = MemcpySeconds(img);
        uint64_t written = 0;
        for (unsigned n = 1; n <= 4; n++)
            written += prog.Chip(n)->BytesStored();
        state.counters["failed"] = bad;
        state.counters["ratio_vs_memcpy"] = job / base.fresh;
        state.counters["ratio_vs_warm_memcpy"] = job / base.warm;
        state.counters["MiB_per_s"] = (4.0 * 2 * img.size() / (1024.0 * 1024.0)) / job;
        state.counters["peak_MiB"] = peak / 1024.0;
        state.counters["budget_MiB"] = (img.size() + written) / (1024.0 * 1024.0) + 64;
    }
}

// A short job as the tool runs it: a 40-block stamped image on four sockets
// of the Nand-ZB board, erase, blank check, program and verify, the windows
// handed over from image block 0 to the device's end.
void BM_ShortImageJob(benchmark::State& state)
{
    for (auto _ : state) {
        sim::ProgrammerConfig cfg;
        cfg.host.features["Bad block handling type"] = 1;
        cfg.host.features["BB: max allowed"] = 20;
        cfg.sockets[2].factory_bad = {3, 17};
        sim::Programmer prog(cfg);
        std::string err;
        prog.Host().Image().SetBytes(sim::StampedImage(40), &err);
        auto t0 = std::chrono::steady_clock::now();
        sim::JobDriver driver(prog, 60000);
        sim::JobPlan plan;
        plan.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
        const sim::JobRecord& rec = driver.Run(plan);
        driver.Finish();
        auto t1 = std::chrono::steady_clock::now();
        if (rec.fatal || rec.first_failure != 0)
            state.SkipWithError("the job failed");
        state.SetIterationTime(Seconds(t1 - t0));
    }
}

BENCHMARK(BM_ShortImageJob)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FullDeviceJob)
    ->ArgNames({"engine", "blocks"})
    ->Args({0, 4096})
    ->Args({1, 4096})
    ->Args({2, 256})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}   // namespace
