// The BCH encoder configurations against the bit-by-bit reference the tests
// use (long division over GF(2)), over the same sectors in the same run.
//
// Counters: MiB/s of data the table-driven encoder took, ref_MiB/s of the
// reference over the same sectors, and x_bitwise = reference time / encoder
// time (the speed-up; the aim is at least 10).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "Bch.h"
#include "BitwiseCodes.h"
#include "BitwiseParity.h"
#include "EccGen.h"

namespace {

const unsigned kSectors = 8;

typedef std::vector<uint8_t> Bytes;

// How the reference computes one configuration's parity.
enum RefKind { REF_PLAIN, REF_LOADER_TABLE };

void BM_Bch(benchmark::State& state, const BchConfig* config, RefKind kind)
{
    std::mt19937 rng(512);
    std::vector<Bytes> sectors(kSectors, Bytes(config->data_bytes));
    for (Bytes& s : sectors)
        for (uint8_t& b : s)
            b = static_cast<uint8_t>(rng());
    ref::Bits gen(config->code->ParityBits() + 1);
    for (uint32_t i = 0; i < gen.size(); i++)
        gen[i] = config->code->GeneratorCoefficient(i);

    Bytes parity(config->code->ParityBytes());
    std::vector<Bytes> want(kSectors);
    double enc_s = 0, ref_s = 0;
    bool differ = false;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Bytes& s : sectors) {
            BchEncode(*config, s.data(), parity.data());
            benchmark::DoNotOptimize(parity.data());
            benchmark::ClobberMemory();
        }
        auto t1 = std::chrono::steady_clock::now();
        for (unsigned k = 0; k < kSectors; k++) {
            want[k] = kind == REF_PLAIN ? ref::BchParity(gen, sectors[k].data(), sectors[k].size())
                                        : ref::LoaderTableParity(gen, sectors[k].data(), sectors[k].size());
            benchmark::DoNotOptimize(want[k].data());
        }
        auto t2 = std::chrono::steady_clock::now();
        enc_s += std::chrono::duration<double>(t1 - t0).count();
        ref_s += std::chrono::duration<double>(t2 - t1).count();
        BchEncode(*config, sectors[kSectors - 1].data(), parity.data());
        differ = differ || parity != want[kSectors - 1];
    }
    if (differ)
        state.SkipWithError("encoder and reference differ");
    const double bytes = static_cast<double>(config->data_bytes) * kSectors * static_cast<double>(state.iterations());
    const double mib = bytes / (1024.0 * 1024.0);
    state.counters["MiB/s"] = enc_s > 0 ? mib / enc_s : 0;
    state.counters["ref_MiB/s"] = ref_s > 0 ? mib / ref_s : 0;
    state.counters["x_bitwise"] = enc_s > 0 ? ref_s / enc_s : 0;
}

BENCHMARK_CAPTURE(BM_Bch, btss_t8_512, &kBchBtss, REF_PLAIN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Bch, loader_table_t8_515, &kBchLoaderTable, REF_LOADER_TABLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Bch, brcm_t4_521, &kBchBrcm, REF_PLAIN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Bch, boot_rom_t16_2080, &kBchBootRom, REF_PLAIN)->Unit(benchmark::kMicrosecond);

// The 3-byte sector code (the parity core every Hamming packing shares)
// against the bit-by-bit reference, with the same counters.
void BM_SectorParity(benchmark::State& state)
{
    std::mt19937 rng(512);
    std::vector<Bytes> sectors(kSectors, Bytes(512));
    for (Bytes& s : sectors)
        for (uint8_t& b : s)
            b = static_cast<uint8_t>(rng());
    double enc_s = 0, ref_s = 0;
    bool differ = false;
    uint32_t want = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Bytes& s : sectors) {
            EccGen3(s.data(), false);
            benchmark::DoNotOptimize(ecc_gen);
            benchmark::ClobberMemory();
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const Bytes& s : sectors) {
            want = ref::SectorCode(s.data());
            benchmark::DoNotOptimize(want);
        }
        auto t2 = std::chrono::steady_clock::now();
        enc_s += std::chrono::duration<double>(t1 - t0).count();
        ref_s += std::chrono::duration<double>(t2 - t1).count();
        differ = differ || (ecc_gen[0] | ecc_gen[1] << 8 | static_cast<uint32_t>(ecc_gen[2]) << 16) != want;
    }
    if (differ)
        state.SkipWithError("sector code and reference differ");
    const double mib = 512.0 * kSectors * static_cast<double>(state.iterations()) / (1024.0 * 1024.0);
    state.counters["MiB/s"] = enc_s > 0 ? mib / enc_s : 0;
    state.counters["ref_MiB/s"] = ref_s > 0 ? mib / ref_s : 0;
    state.counters["x_bitwise"] = enc_s > 0 ? ref_s / enc_s : 0;
}

BENCHMARK(BM_SectorParity)->Unit(benchmark::kMicrosecond);

}  // namespace
