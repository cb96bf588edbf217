/*
 * Keeps a register file in one byte vector, most significant byte at the lowest offset. The
 * constructor stores the FPGA version through BusWrite, and SocketActiveSet changes its bit by
 * reading the register and writing it back.
 */
#include "StubHardware.h"

namespace sim {

StubHardware::StubHardware(uint32_t fpga_version) : m_mem(kFpgaSize, 0)
{
    BusWrite(kRegFpgaVersion, 32, fpga_version);
}

void StubHardware::SocketActiveSet(unsigned index, bool active)
{
    if (index > 3)
        return;
    // Socket 0 is bit 12 and socket 3 is bit 15; the other bits go back as they were read.
    uint16_t a = Reg16(kRegCtrlA);
    uint16_t bit = static_cast<uint16_t>(1u << (12 + index));
    BusWrite(kRegCtrlA, 16, active ? (a | bit) : (a & ~bit));
}

uint16_t StubHardware::Reg16(uint32_t off) const
{
    return static_cast<uint16_t>((m_mem[off] << 8) | m_mem[off + 1]);
}

uint32_t StubHardware::BusRead(uint32_t off, unsigned width)
{
    unsigned n = width / 8;
    if (off + n > m_mem.size())
        return 0xFFFFFFFFu;
    uint32_t v = 0;
    for (unsigned i = 0; i < n; i++)
        v = (v << 8) | m_mem[off + i];
    return v;
}

void StubHardware::BusWrite(uint32_t off, unsigned width, uint32_t value)
{
    unsigned n = width / 8;
    if (off + n > m_mem.size())
        return;
    for (unsigned i = 0; i < n; i++)
        m_mem[off + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

uint8_t* StubHardware::BusMemory(uint32_t off, uint32_t len)
{
    return off + len <= m_mem.size() ? &m_mem[off] : nullptr;
}

}  // namespace sim
