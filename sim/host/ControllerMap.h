// The PowerPC controller's internal memory map, as far as the algorithm
// reads it: the memory controller's chip-select base and option registers.
// Where the FPGA's chip select lies tells the board type; its option
// register carries the FPGA wait states in bits 4-7.
#ifndef SIM_HOST_CONTROLLERMAP_H
#define SIM_HOST_CONTROLLERMAP_H

#include <stdint.h>

#include <map>

#include "SimBus.h"

namespace sim {

const uint32_t kImmrBase = 0xFF000000u;   // SPR 638 upper half
const uint32_t kImmrSize = 0x10000u;

class ControllerMap : public BusDevice {
public:
    // board_type 1: FPGA on chip select 3; 2: on chip select 0; 0: neither.
    ControllerMap(int board_type, unsigned fpga_ws);

    void Attach(SimBus& bus);

    uint32_t BusRead(uint32_t off, unsigned width) override;
    void BusWrite(uint32_t off, unsigned width, uint32_t value) override;

    uint32_t Reg(uint32_t off) const;
    void SetReg(uint32_t off, uint32_t v) { m_regs[off & ~3u] = v; }

private:
    std::map<uint32_t, uint32_t> m_regs;
};

}  // namespace sim

#endif
