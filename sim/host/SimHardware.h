// What the simulated host needs of the programmer's hardware: the
// addresses it hands out to the algorithm, and the socket and supply state
// that the host's own calls change in the hardware.
#ifndef SIM_HOST_SIMHARDWARE_H
#define SIM_HOST_SIMHARDWARE_H

#include <stdint.h>

#include "RegBus.h"

namespace sim {

class SimHardware {
public:
    virtual ~SimHardware() {}

    // HwRegisterPtrGet: bus address of a programmer register, 0 when the
    // board has none with that id.
    virtual bus_addr_t RegisterAddr(uint32_t id) = 0;
    virtual bus_addr_t SktPortAddr() = 0;
    virtual bus_addr_t GangSktBaseAddr() = 0;
    virtual bus_addr_t GangSktCmpAddr() = 0;
    virtual bus_addr_t GangSktMaskAddr() = 0;
    virtual bus_addr_t SingleSktBaseAddr() = 0;

    // The host switched socket index s (0..3) on or off: the FPGA's
    // active-socket bits follow.
    virtual void SocketActiveSet(unsigned index, bool active) = 0;

    // Supplies and pins as the host drives them.
    virtual void SupplySet(unsigned supply, uint32_t level) { (void)supply; (void)level; }
    virtual void PinLevel(uint32_t pin, uint32_t level) { (void)pin; (void)level; }
    virtual void PowerSet(bool on) { (void)on; }
};

}  // namespace sim

#endif
