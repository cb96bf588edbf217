// The driver on the simulated board: four sockets (simulated NAND parts or
// cycle recorders), the FPGA of a chosen class, the simulated host and the
// bus, with LM_Phapi registered to the host so that fatal errors come back
// as sim::HostError.
#ifndef TESTS_FPGA_FPGARIG_H
#define TESTS_FPGA_FPGARIG_H

#include <stdint.h>

#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "FpgaBoard.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "NandChip.h"
#include "RecordingNand.h"
#include "SimBus.h"
#include "SimHost.h"
#include "dbgcon.h"

namespace sim {
// Names the FPGA in test parameters.
inline void PrintTo(const FpgaConfig& c, std::ostream* os)
{
    *os << FpgaClassName(c.Class()) << " (version word 0x" << std::hex << c.version_word << std::dec << ")";
}
}  // namespace sim

// The device's page: 1024 main + 32 spare words on the 16-bit bus.
const uint32_t kPageWords = 1056;
const uint32_t kPageBytes = 2 * kPageWords;
const uint32_t kPagesPerBlock = 64;

struct RigOptions {
    sim::FpgaConfig fpga;
    bool recorders = false;                     // cycle recorders instead of NAND parts
    std::vector<unsigned> sockets = {1, 2, 3, 4};   // host sockets taking part
};

class FpgaRig {
public:
    explicit FpgaRig(const RigOptions& o) : board(o.fpga)
    {
        LM_Phapi::ResetGlobals();
        dbgcon::Clear();
        for (unsigned s = 0; s < 4; s++) {
            if (o.recorders) {
                board.SetSocket(s, &rec[s]);
            } else {
                sim::NandChipConfig c;
                c.socket = 4 - s;
                chips[s].reset(new sim::NandChip(c));
                board.SetSocket(s, chips[s].get());
            }
        }
        board.Attach(bus);
        sim::HostConfig hc;
        hc.sockets = o.sockets;
        host.reset(new sim::SimHost(hc, board));
        scoped.reset(new sim::ScopedBus(&bus));
        LM_Phapi::LMRegisterAPI(host.get());
    }
    explicit FpgaRig(const sim::FpgaConfig& f) : FpgaRig(Opts(f)) {}

    ~FpgaRig()
    {
        board.Fpga().ClearFaults();
        if (api) {
            try {
                api->DeleteObj();
            } catch (...) {
            }
        }
        scoped.reset();
        LM_Phapi::ResetGlobals();
        // The driver reaches only addresses the board serves.
        EXPECT_TRUE(bus.Faults().empty()) << bus.Faults()[0];
    }

    static RigOptions Opts(const sim::FpgaConfig& f)
    {
        RigOptions o;
        o.fpga = f;
        return o;
    }

    NANDHardwareAPI* Create()
    {
        api = NANDHardwareAPI::CreateObj();
        return api;
    }
    // Creates and initialises the driver; HostError on a refusal.
    void Init(bool legacy = false)
    {
        Create();
        if (api->Initialize(host.get(), legacy) != 0)
            throw std::runtime_error("Initialize answered 1");
    }
    // The device's pins: CE 8, WE 10, OE 187, ALE 188, CLE 189.
    void Pins() { api->InitPins(PIN(8), PIN(10), PIN(187), PIN(188), PIN(189)); }
    // Set-up as StdNand does it, the parts powered and CE low.
    void SetUpDevice()
    {
        if (api->SpeedUpInstalled()) {
            NAND_API_PARMS p = {kPageWords, 5, 16, 0, true, 0};
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
        }
        Pins();
        host->DevicePoweredSet(true);
        api->PinSet(PIN(8), PIN_LEVEL_LOW);
    }
    // The compare-mask register the host hands out.
    void CompareMask(uint16_t m) { BusWrite16(BusAddrOf(host->GangSktMaskAddrGet()), m); }

    static PIN_NAME_E PIN(uint32_t p) { return static_cast<PIN_NAME_E>(p); }
    sim::FpgaNand& Fpga() { return board.Fpga(); }

    std::unique_ptr<sim::NandChip> chips[4];
    RecordingNand rec[4];
    sim::FpgaBoard board;
    sim::SimBus bus;
    std::unique_ptr<sim::SimHost> host;
    std::unique_ptr<sim::ScopedBus> scoped;
    NANDHardwareAPI* api = nullptr;
};

// Address words of one page for five address cycles (two column, three row):
// word k carries byte k of each socket's cycle list, socket s in bits 8s..8s+7.
inline void AddrWords(const uint32_t rows[4], uint32_t words[5])
{
    words[0] = 0;
    words[1] = 0;
    for (unsigned k = 0; k < 3; k++) {
        words[2 + k] = 0;
        for (unsigned s = 0; s < 4; s++)
            words[2 + k] |= ((rows[s] >> (8 * k)) & 0xFFu) << (8 * s);
    }
}

// A page whose bytes name it: byte i = (seed + i * 7) & 0xFF.
inline std::vector<uint8_t> PatternPage(uint32_t seed)
{
    std::vector<uint8_t> p(kPageBytes);
    for (uint32_t i = 0; i < kPageBytes; i++)
        p[i] = static_cast<uint8_t>(seed + i * 7);
    return p;
}

#endif
