/*
 * Sends register access through one replaceable pointer, g_bus, which starts at the built-in
 * volatile bus. TheBus() reads that pointer on each call, so an installed bus serves the very next
 * access. The installed bus is not owned here and must stay alive until another one, or null, is
 * installed.
 */
#include "RegBus.h"

namespace {

// The target's bus: every access is a volatile access at the bus address.
class VolatileBus : public RegBus {
public:
    uint8_t Read8(bus_addr_t a) override { return *static_cast<volatile uint8_t*>(BusPtrOf(a)); }
    uint16_t Read16(bus_addr_t a) override { return *static_cast<volatile uint16_t*>(BusPtrOf(a)); }
    uint32_t Read32(bus_addr_t a) override { return *static_cast<volatile uint32_t*>(BusPtrOf(a)); }
    void Write8(bus_addr_t a, uint8_t v) override { *static_cast<volatile uint8_t*>(BusPtrOf(a)) = v; }
    void Write16(bus_addr_t a, uint16_t v) override { *static_cast<volatile uint16_t*>(BusPtrOf(a)) = v; }
    void Write32(bus_addr_t a, uint32_t v) override { *static_cast<volatile uint32_t*>(BusPtrOf(a)) = v; }
    uint8_t* Memory(bus_addr_t a, uint32_t) override { return static_cast<uint8_t*>(BusPtrOf(a)); }
    uint32_t SprRead(uint32_t spr) override
    {
#if defined(__powerpc__) && !defined(__linux__)
        uint32_t v = 0;
        // mfspr carries the register number inside the instruction, so a number known only at run
        // time needs its own branch; others read as 0.
        if (spr == 638)
            __asm__ volatile("mfspr %0, 638" : "=r"(v));
        return v;
#else
        (void)spr;
        return 0;
#endif
    }
};

VolatileBus g_target_bus;
RegBus* g_bus = &g_target_bus;

}  // namespace

RegBus& TheBus() { return *g_bus; }

void RegBusInstall(RegBus* bus) { g_bus = bus ? bus : &g_target_bus; }
