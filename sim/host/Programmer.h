// One simulated programmer: the register bus, the board (controller memory
// map, FPGA NAND engine, timer), four NAND parts in their sockets, and the
// host. While it exists its bus is the one the algorithm reaches.
//
// The sockets' parts live in memory for the job, or in socket state files
// of a state directory that survive between jobs (SaveState at the end).
#ifndef SIM_HOST_PROGRAMMER_H
#define SIM_HOST_PROGRAMMER_H

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ControllerMap.h"
#include "NandChip.h"
#include "SimBus.h"
#include "SimHardware.h"
#include "SimHost.h"

namespace sim {

class FpgaBoard;
class ImageStreamSource;
class SocketStore;
class StubHardware;

// The FPGA of the board. Stub: a plain register file with no sockets, for
// tests of the host and the hardware-access layer alone.
enum class FpgaChoice { Stub, Standard, Tsop16, Accelerated, NandZB };

// What the job says of one host socket's part.
struct SocketConfig {
    std::vector<uint32_t> factory_bad;   // marked when the part is created (see factory_mark_words)
    NandFaults faults;
    std::vector<uint8_t> extra_id;       // ID bytes after the device ID
};

struct ProgrammerConfig {
    HostConfig host;
    int board_type = 1;          // 1: FPGA on chip select 3, 2: chip select 0, 0: undeterminable
    unsigned fpga_ws = 8;        // the board's own FPGA wait states
    FpgaChoice fpga = FpgaChoice::NandZB;
    uint32_t stub_fpga_version = 0x0200F112u;   // Stub only: revision << 24 | version
    SocketConfig sockets[4];     // by host socket number - 1
    // Spare words that a factory bad block's mark clears (0x0000) on pages 0
    // and 1 when a part is created.
    std::vector<uint32_t> factory_mark_words{0};
    std::string state_dir;       // empty: the parts live in memory for this job
    bool strict_chips = false;   // a protocol violation on a part stops the test
};

class Programmer {
public:
    // Throws StateFileError when a socket state file cannot be used.
    explicit Programmer(const ProgrammerConfig& cfg);
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    SimBus& Bus() { return m_bus; }
    ControllerMap& Controller();
    SimHardware& Hardware() { return *m_hw; }
    SimHost& Host() { return *m_host; }
    FpgaBoard* Board() { return m_board.get(); }
    // The part in host socket 1..4; NULL on a stub board.
    NandChip* Chip(unsigned host_socket);
    // Writes the parts of the sockets that take part in the job back to
    // their state files (nothing without a state directory). Throws
    // StateFileError.
    void SaveState();
    // Writes several sockets' parts to their state files side by side
    // (nothing without a state directory); for each, in order, the
    // StateFileError that kept it from being saved, or NULL.
    std::vector<std::exception_ptr> SaveSockets(const std::vector<unsigned>& host_sockets);
    // A step of the job is over: what the sockets share so far goes on to
    // the state directory while the job goes on (nothing without one).
    void StepDone();
    // True when the socket's part was made fresh for this job (it has no
    // state file yet).
    bool StateIsNew(unsigned host_socket) const;
    bool TakesPart(unsigned host_socket) const;
    // What the set-up could not honour: settings for a fresh part given for
    // a socket whose part comes from its state file.
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // One job driver at a time drives a programmer: a second one would share
    // the loaded algorithm that the first one shuts down when it ends.
    bool ClaimDriver()
    {
        if (m_driven)
            return false;
        m_driven = true;
        return true;
    }
    void ReleaseDriver() { m_driven = false; }

private:
    void WarnCreationSettings(unsigned host_socket, const SocketConfig& sc);

    ProgrammerConfig m_cfg;
    SimBus m_bus;
    std::unique_ptr<ControllerMap> m_ctl;
    std::unique_ptr<StubHardware> m_stub;
    std::unique_ptr<FpgaBoard> m_board;
    SimHardware* m_hw = nullptr;
    std::unique_ptr<SocketStore> m_store;
    std::unique_ptr<NandChip> m_chips[4];   // by host socket number - 1
    std::unique_ptr<SimHost> m_host;
    std::unique_ptr<ImageStreamSource> m_stream;
    ScopedBus m_scoped;
    std::vector<std::string> m_warnings;
    bool m_driven = false;
};

}  // namespace sim

#endif
