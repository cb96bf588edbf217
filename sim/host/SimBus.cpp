/*
 * Routes register accesses to the device whose address range holds them, and hands that device an
 * offset from its region's base. Regions are searched in the order they were mapped, so the
 * earlier one wins where two overlap. Devices are not owned: they must be unmapped before they are
 * destroyed.
 */
#include "SimBus.h"

#include <cstdio>
#include <stdexcept>

namespace sim {

void SimBus::Map(bus_addr_t base, uint32_t size, BusDevice* dev, const char* name)
{
    m_regions.push_back(Region{base, size, dev, name ? name : ""});
}

void SimBus::Unmap(BusDevice* dev)
{
    for (auto it = m_regions.begin(); it != m_regions.end();) {
        if (it->dev == dev)
            it = m_regions.erase(it);
        else
            ++it;
    }
}

void SimBus::SetSpr(uint32_t spr, uint32_t value)
{
    for (auto& kv : m_sprs) {
        if (kv.first == spr) {
            kv.second = value;
            return;
        }
    }
    m_sprs.emplace_back(spr, value);
}

const SimBus::Region* SimBus::Find(bus_addr_t a) const
{
    // The subtraction avoids base + size, which could wrap to 0 for a region that ends at the top
    // of the address space.
    for (const Region& r : m_regions)
        if (a >= r.base && a - r.base < r.size)
            return &r;
    return nullptr;
}

void SimBus::Fault(const char* what, bus_addr_t a, unsigned width)
{
    char text[96];
    std::snprintf(text, sizeof(text), "bus fault: %s of %u bits at 0x%08X, no device there", what, width,
                  static_cast<unsigned>(a));
    // Recorded before the throw, so Faults() holds the entry in strict mode too.
    m_faults.emplace_back(text);
    if (m_strict)
        throw std::runtime_error(text);
}

uint32_t SimBus::Read(bus_addr_t a, unsigned width)
{
    const Region* r = Find(a);
    if (!r) {
        Fault("read", a, width);
        return 0xFFFFFFFFu;
    }
    return r->dev->BusRead(a - r->base, width);
}

void SimBus::Write(bus_addr_t a, unsigned width, uint32_t v)
{
    const Region* r = Find(a);
    if (!r) {
        Fault("write", a, width);
        return;
    }
    r->dev->BusWrite(a - r->base, width, v);
}

uint8_t* SimBus::Memory(bus_addr_t a, uint32_t len)
{
    const Region* r = Find(a);
    // The whole range must fit in one region: 0xF0 bytes into a region of 0x100, at most 16 bytes
    // are granted.
    if (!r || len > r->size - (a - r->base))
        return nullptr;
    return r->dev->BusMemory(a - r->base, len);
}

uint32_t SimBus::SprRead(uint32_t spr)
{
    for (auto& kv : m_sprs)
        if (kv.first == spr)
            return kv.second;
    return 0;
}

}  // namespace sim
