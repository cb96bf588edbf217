// One simulated programmer: the register bus, the controller's memory map,
// the board with its FPGA and sockets, and the host. While it exists its
// bus is the one the algorithm reaches.
#ifndef SIM_HOST_PROGRAMMER_H
#define SIM_HOST_PROGRAMMER_H

#include <memory>

#include "ControllerMap.h"
#include "SimBus.h"
#include "SimHardware.h"
#include "SimHost.h"

namespace sim {

struct ProgrammerConfig {
    HostConfig host;
    int board_type = 1;          // 1: FPGA on chip select 3, 2: chip select 0, 0: undeterminable
    unsigned fpga_ws = 8;        // the board's own FPGA wait states
    uint32_t fpga_version = 0x0200F112u;   // revision << 24 | version
};

class Programmer {
public:
    // hw: the board; NULL builds a plain register-file board.
    explicit Programmer(const ProgrammerConfig& cfg, std::unique_ptr<SimHardware> hw = nullptr,
                        BusDevice* hw_bus_device = nullptr);
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    SimBus& Bus() { return m_bus; }
    ControllerMap& Controller() { return m_ctl; }
    SimHardware& Hardware() { return *m_hw; }
    SimHost& Host() { return *m_host; }

private:
    SimBus m_bus;
    ControllerMap m_ctl;
    std::unique_ptr<SimHardware> m_hw;
    std::unique_ptr<SimHost> m_host;
    ScopedBus m_scoped;
};

}  // namespace sim

#endif
