// Register bus: the one path from the algorithm to the programmer's hardware.
//
// Every FPGA register, socket data/compare/mask port and controller
// memory-map access of the algorithm goes through RegBus. On the PowerPC
// target the bus is plain volatile access at the address; on the PC the
// simulated programmer installs a bus that serves the same addresses from
// its FPGA and controller models.
//
// Addresses are 32-bit bus addresses, the way the PowerPC sees them. A
// pointer handed out by the host (HwRegisterPtrGet, the port getters) is
// turned into a bus address with BusAddrOf().
#ifndef PLATFORM_BUS_REGBUS_H
#define PLATFORM_BUS_REGBUS_H

#include <stdint.h>

typedef uint32_t bus_addr_t;

class RegBus {
public:
    virtual ~RegBus() {}

    virtual uint8_t  Read8(bus_addr_t addr) = 0;
    virtual uint16_t Read16(bus_addr_t addr) = 0;
    virtual uint32_t Read32(bus_addr_t addr) = 0;
    virtual void Write8(bus_addr_t addr, uint8_t value) = 0;
    virtual void Write16(bus_addr_t addr, uint16_t value) = 0;
    virtual void Write32(bus_addr_t addr, uint32_t value) = 0;

    // Memory-like regions (the FPGA block RAM) may be handed out as plain
    // memory so that page copies run at memcpy speed. Returns the memory
    // behind [addr, addr + len) or NULL when the range is not plain memory;
    // the caller then falls back to Read/Write cycles.
    virtual uint8_t* Memory(bus_addr_t addr, uint32_t len) = 0;

    // Special-purpose register read (mfspr). SPR 638 carries the base of the
    // controller's internal memory map in its upper 16 bits.
    virtual uint32_t SprRead(uint32_t spr) = 0;
};

// The bus in use. Until a bus is installed, TheBus() is the target's plain
// volatile bus.
RegBus& TheBus();
void RegBusInstall(RegBus* bus);   // NULL reinstalls the target bus

inline bus_addr_t BusAddrOf(const volatile void* p)
{
    return static_cast<bus_addr_t>(reinterpret_cast<uintptr_t>(p));
}

inline void* BusPtrOf(bus_addr_t addr)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
}

// Short forms used throughout the algorithm.
inline uint8_t  BusRead8(bus_addr_t a)  { return TheBus().Read8(a); }
inline uint16_t BusRead16(bus_addr_t a) { return TheBus().Read16(a); }
inline uint32_t BusRead32(bus_addr_t a) { return TheBus().Read32(a); }
inline void BusWrite8(bus_addr_t a, uint8_t v)   { TheBus().Write8(a, v); }
inline void BusWrite16(bus_addr_t a, uint16_t v) { TheBus().Write16(a, v); }
inline void BusWrite32(bus_addr_t a, uint32_t v) { TheBus().Write32(a, v); }

#endif
