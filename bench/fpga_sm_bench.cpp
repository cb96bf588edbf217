// Program and compare of 1024 pages through the FPGA state machine on four
// sockets, the way the page loops drive it (double-buffered page RAM, one
// result collected a page late), against memcpy of the same bytes measured
// in the same run.
//
// Counters: MiB/s of page data the sockets took and gave back (every page on
// every socket, programmed and compared), memcpy MiB/s of the same number
// of bytes, and x_memcpy = engine time / memcpy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FpgaBoard.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "NandChip.h"
#include "SimBus.h"
#include "SimHost.h"
#include "SocketNumber.h"

namespace {

// Bench builds the simulated board, four chips, host and driver, and holds them with the page data
// for the whole benchmark. Each iteration erases the blocks through Erase, then calls Pass twice,
// first to program the pages and then to compare them with the same data. Pass depends on Erase
// having run, because programming NAND can only turn ones into zeros. Both methods write the mask
// port, so each sets its own value before using the bus.
const uint32_t kPages = 1024;
const uint32_t kPagesPerBlock = 64;
const uint32_t kPageWords = 1056;
const uint32_t kPageBytes = 2 * kPageWords;
// The start blocks differ so that the four sockets get different row addresses in the same cycle.
// Each socket uses 1024 / 64 = 16 blocks from its start.
const uint32_t kFirstBlock[4] = {0, 100, 2000, 3000};

PIN_NAME_E Pin(uint32_t p) { return static_cast<PIN_NAME_E>(p); }

class Bench {
public:
    Bench() : board(sim::FpgaConfig::NandZB(2))
    {
        LM_Phapi::ResetGlobals();
        for (unsigned s = 0; s < 4; s++) {
            sim::NandChipConfig c;
            c.socket = HostSocketOf(s);
            chips[s].reset(new sim::NandChip(c));
            board.SetSocket(s, chips[s].get());
        }
        board.Attach(bus);
        host.reset(new sim::SimHost(sim::HostConfig(), board));
        scoped.reset(new sim::ScopedBus(&bus));
        LM_Phapi::LMRegisterAPI(host.get());
        api = NANDHardwareAPI::CreateObj();
        if (api->Initialize(host.get(), false) != 0)
            throw std::runtime_error("driver set-up failed");
        NAND_API_PARMS p = {kPageWords, 5, 16, 0, true, 0};
        api->SetFPGADefaults();
        api->SM_InitNandParameters(&p);
        api->InitPins(Pin(8), Pin(10), Pin(187), Pin(188), Pin(189));
        host->DevicePoweredSet(true);
        api->PinSet(Pin(8), PIN_LEVEL_LOW);
        mask_port = BusAddrOf(host->GangSktMaskAddrGet());
        for (uint32_t n = 0; n < kPages; n++) {
            pages.emplace_back(kPageBytes);
            // The pattern wraps at 256 and shifts by 13 from one page to the next, so neighbouring
            // pages differ and a compare against the other buffer's page would not match. Byte 2
            // of page 1 is 13 + 14 = 27.
            for (uint32_t i = 0; i < kPageBytes; i++)
                pages[n][i] = static_cast<uint8_t>(n * 13 + i * 7);
        }
    }
    // The driver object goes first, while the host and bus it was set up with still exist.
    ~Bench()
    {
        api->DeleteObj();
        scoped.reset();
        LM_Phapi::ResetGlobals();
    }

    void Address(uint32_t n, bool set)
    {
        // One word per address cycle, with socket s in byte s. The first two cycles stay zero, so
        // access starts at column 0.
        uint32_t words[5] = {0, 0, 0, 0, 0};
        for (unsigned s = 0; s < 4; s++) {
            // For n = 65 on socket 1 the row is (100 + 1) * 64 + 1 = 6465 = 0x1941, which puts
            // 0x41 in byte 1 of words[2] and 0x19 in byte 1 of words[3].
            uint32_t row = (kFirstBlock[s] + n / kPagesPerBlock) * kPagesPerBlock + n % kPagesPerBlock;
            for (unsigned k = 0; k < 3; k++)
                words[2 + k] |= ((row >> (8 * k)) & 0xFFu) << (8 * s);
        }
        api->SM_SetNandAddr(words, set);
    }

    // All pages, programmed (compare = false) or compared; the number of
    // failing results.
    uint32_t Pass(bool compare)
    {
        uint32_t fails = 0;
        api->SM_Clear();
        api->SM_SetSwitchMask(2, 1);
        BusWrite16(mask_port, 0);
        for (uint32_t n = 0; n < kPages; n++) {
            // Address, data and start command must all use the same buffer, the one page n - 1 is
            // not using.
            bool buf = (n & 1) != 0;
            Address(n, buf);
            api->CopyData2BRAM(pages[n].data(), buf, kPageBytes);
            // This collects page n - 1 before page n starts. A failing page adds one, however many
            // sockets failed.
            if (n > 0)
                fails += (compare ? api->SM_VerData_GetResult() : api->SM_ProgData_GetResult()) != 0;
            if (compare)
                api->SM_DataCompareBuff8(kPageWords, buf, true);
            else
                api->SM_DataWriteBuff8(kPageWords, buf);
        }
        // The loop leaves the last page's result uncollected.
        fails += (compare ? api->SM_VerData_GetResult() : api->SM_ProgData_GetResult()) != 0;
        api->SM_ResetSwitchMask();
        return fails;
    }

    // Erases the blocks the pages use, with CPU-driven cycles.
    void Erase()
    {
        // Leaves only bit 6 clear, the ready bit of the NAND status byte that the poll below
        // compares.
        BusWrite16(mask_port, static_cast<uint16_t>(~0x40u));
        for (uint32_t b = 0; b < kPages / kPagesPerBlock; b++) {
            uint32_t row[4];
            for (unsigned s = 0; s < 4; s++)
                row[s] = (kFirstBlock[s] + b) * kPagesPerBlock;
            api->CommandCycle(0x60);
            for (unsigned k = 0; k < 3; k++)
                api->AddrWriteSet(static_cast<uint16_t>((row[0] >> (8 * k)) & 0xFF),
                                  static_cast<uint16_t>((row[1] >> (8 * k)) & 0xFF),
                                  static_cast<uint16_t>((row[2] >> (8 * k)) & 0xFF),
                                  static_cast<uint16_t>((row[3] >> (8 * k)) & 0xFF));
            api->CommandCycle(0xD0);
            api->CommandCycle(0x70);
            // Polls until the sockets match ready, for at most 100 reads.
            for (int i = 0; i < 100 && api->CompareRead(0x40) != 0; i++) {
            }
        }
    }

    // Declared before the board, which keeps raw pointers to the chips, so they are destroyed
    // after it.
    std::unique_ptr<sim::NandChip> chips[4];
    sim::FpgaBoard board;
    sim::SimBus bus;
    std::unique_ptr<sim::SimHost> host;
    std::unique_ptr<sim::ScopedBus> scoped;
    NANDHardwareAPI* api = nullptr;
    bus_addr_t mask_port = 0;
    std::vector<std::vector<uint8_t>> pages;
};

void BM_StateMachineProgramCompare(benchmark::State& state)
{
    Bench b;
    // 1024 * 2112 * 4 sockets * 2 passes = 17301504 bytes, or 16.5 MiB per iteration.
    const size_t bytes = static_cast<size_t>(kPages) * kPageBytes * 4 * 2;
    // A quarter of the total each, so the four copies below move the same number of bytes as the
    // two passes.
    std::vector<uint8_t> src(bytes / 4), dst(bytes / 4);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = static_cast<uint8_t>(i);
    double engine_s = 0, memcpy_s = 0;
    uint32_t fails = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Erase();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        fails += b.Pass(false);
        fails += b.Pass(true);
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < 4; k++) {
            std::memcpy(dst.data(), src.data(), dst.size());
            // Keeps the compiler from dropping copies whose result is never read.
            benchmark::ClobberMemory();
        }
        auto t2 = std::chrono::steady_clock::now();
        engine_s += std::chrono::duration<double>(t1 - t0).count();
        memcpy_s += std::chrono::duration<double>(t2 - t1).count();
    }
    if (fails != 0)
        state.SkipWithError("a page failed");
    // Scaled by the iteration count because both times are summed over all iterations.
    const double mib = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / (1024.0 * 1024.0);
    state.counters["MiB/s"] = engine_s > 0 ? mib / engine_s : 0;
    state.counters["memcpy_MiB/s"] = memcpy_s > 0 ? mib / memcpy_s : 0;
    state.counters["x_memcpy"] = memcpy_s > 0 ? engine_s / memcpy_s : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_StateMachineProgramCompare)->Unit(benchmark::kMillisecond);

}  // namespace
