// A board whose FPGA is a plain register file: every register reads back
// what was written, nothing drives the sockets. Enough for the host
// handshake, LM_Phapi's set-up and tests of the host alone.
#ifndef SIM_HOST_STUBHARDWARE_H
#define SIM_HOST_STUBHARDWARE_H

#include <vector>

#include "BoardMap.h"
#include "SimBus.h"
#include "SimHardware.h"

namespace sim {

class StubHardware : public SimHardware, public BusDevice {
public:
    explicit StubHardware(uint32_t fpga_version = 0x0200F112u);
    void Attach(SimBus& bus) { bus.Map(kFpgaBase, kFpgaSize, this, "FPGA register file"); }

    bus_addr_t RegisterAddr(uint32_t id) override { return BoardRegisterAddr(id); }
    bus_addr_t SktPortAddr() override { return kFpgaBase + kPortSkt; }
    bus_addr_t GangSktBaseAddr() override { return kFpgaBase + kPortGangData; }
    bus_addr_t GangSktCmpAddr() override { return kFpgaBase + kPortGangCmp; }
    bus_addr_t GangSktMaskAddr() override { return kFpgaBase + kPortGangMask; }
    bus_addr_t SingleSktBaseAddr() override { return kFpgaBase + kPortSingleSkt; }
    void SocketActiveSet(unsigned index, bool active) override;

    uint32_t BusRead(uint32_t off, unsigned width) override;
    void BusWrite(uint32_t off, unsigned width, uint32_t value) override;
    uint8_t* BusMemory(uint32_t off, uint32_t len) override;

    uint16_t Reg16(uint32_t off) const;

private:
    std::vector<uint8_t> m_mem;   // big-endian, as the FPGA's registers are on the bus
};

}  // namespace sim

#endif
