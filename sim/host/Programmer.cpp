#include "Programmer.h"

#include "BoardMap.h"
#include "StubHardware.h"

namespace sim {

Programmer::Programmer(const ProgrammerConfig& cfg, std::unique_ptr<SimHardware> hw, BusDevice* hw_bus_device)
    : m_ctl(cfg.board_type, cfg.fpga_ws), m_scoped(&m_bus)
{
    m_ctl.Attach(m_bus);
    if (!hw) {
        auto stub = std::make_unique<StubHardware>(cfg.fpga_version);
        stub->Attach(m_bus);
        m_hw = std::move(stub);
    } else {
        m_hw = std::move(hw);
        if (hw_bus_device)
            m_bus.Map(kFpgaBase, kFpgaSize, hw_bus_device, "FPGA");
    }
    m_host = std::make_unique<SimHost>(cfg.host, *m_hw);
}

Programmer::~Programmer() = default;

}  // namespace sim
