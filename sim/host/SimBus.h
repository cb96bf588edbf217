// The simulated programmer's register bus.
//
// Devices (the controller's memory map, the FPGA NAND engine) are mapped at
// bus address ranges. An access outside every range is a bus fault: it is
// recorded, reads answer all ones, and in strict mode it stops the test
// with a message naming the address.
#ifndef SIM_HOST_SIMBUS_H
#define SIM_HOST_SIMBUS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "RegBus.h"

namespace sim {

class BusDevice {
public:
    virtual ~BusDevice() {}
    // width is 8, 16 or 32; off is the offset from the device's base.
    virtual uint32_t BusRead(uint32_t off, unsigned width) = 0;
    virtual void BusWrite(uint32_t off, unsigned width, uint32_t value) = 0;
    // Plain memory behind [off, off + len), or NULL.
    virtual uint8_t* BusMemory(uint32_t off, uint32_t len)
    {
        (void)off;
        (void)len;
        return nullptr;
    }
};

class SimBus : public RegBus {
public:
    void Map(bus_addr_t base, uint32_t size, BusDevice* dev, const char* name);
    void Unmap(BusDevice* dev);
    void SetSpr(uint32_t spr, uint32_t value);
    void SetStrict(bool on) { m_strict = on; }

    uint8_t Read8(bus_addr_t a) override { return static_cast<uint8_t>(Read(a, 8)); }
    uint16_t Read16(bus_addr_t a) override { return static_cast<uint16_t>(Read(a, 16)); }
    uint32_t Read32(bus_addr_t a) override { return Read(a, 32); }
    void Write8(bus_addr_t a, uint8_t v) override { Write(a, 8, v); }
    void Write16(bus_addr_t a, uint16_t v) override { Write(a, 16, v); }
    void Write32(bus_addr_t a, uint32_t v) override { Write(a, 32, v); }
    uint8_t* Memory(bus_addr_t a, uint32_t len) override;
    uint32_t SprRead(uint32_t spr) override;

    const std::vector<std::string>& Faults() const { return m_faults; }

private:
    struct Region {
        bus_addr_t base;
        uint32_t size;
        BusDevice* dev;
        std::string name;
    };
    const Region* Find(bus_addr_t a) const;
    uint32_t Read(bus_addr_t a, unsigned width);
    void Write(bus_addr_t a, unsigned width, uint32_t v);
    void Fault(const char* what, bus_addr_t a, unsigned width);

    std::vector<Region> m_regions;
    std::vector<std::pair<uint32_t, uint32_t>> m_sprs;
    std::vector<std::string> m_faults;
    bool m_strict = false;
};

// Installs a bus for the lifetime of the object and puts the previous one
// back afterwards.
class ScopedBus {
public:
    explicit ScopedBus(RegBus* bus) : m_prev(&TheBus()) { RegBusInstall(bus); }
    ~ScopedBus() { RegBusInstall(m_prev); }
    ScopedBus(const ScopedBus&) = delete;
    ScopedBus& operator=(const ScopedBus&) = delete;

private:
    RegBus* m_prev;
};

}  // namespace sim

#endif
