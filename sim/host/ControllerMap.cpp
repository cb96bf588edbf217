/*
 * Holds the controller's registers as 32-bit words keyed by aligned offset, seeded with the
 * chip-select setup for the board type and served to the bus at kImmrBase. Narrower accesses pick
 * or merge big-endian lanes of a word.
 */
#include "ControllerMap.h"

namespace sim {

namespace {
const uint32_t kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
const uint32_t kFpgaCs = 0xFA400000u;
const uint32_t kFlashCs = 0xFE000000u;   // boot flash on the other chip select
const uint32_t kValid = 1;
}  // namespace

ControllerMap::ControllerMap(int board_type, unsigned fpga_ws)
{
    // Only the low four bits of fpga_ws fit the field: 3 gives 0xFFF00030, and 16 wraps to 0.
    uint32_t opt = 0xFFF00000u | ((fpga_ws & 0xF) << 4);
    m_regs[kBR0] = kFlashCs | kValid;
    m_regs[kOR0] = 0xFF800000u | 0x40;
    m_regs[kBR3] = 0;
    m_regs[kOR3] = 0;
    if (board_type == 1) {
        m_regs[kBR3] = kFpgaCs | kValid;
        m_regs[kOR3] = opt;
    } else if (board_type == 2) {
        // The FPGA replaces the boot flash here, and chip select 3 stays zero, without its valid
        // bit.
        m_regs[kBR0] = kFpgaCs | kValid;
        m_regs[kOR0] = opt;
    }
}

void ControllerMap::Attach(SimBus& bus)
{
    bus.Map(kImmrBase, kImmrSize, this, "controller memory map");
    bus.SetSpr(638, kImmrBase | 0x0055);
}

uint32_t ControllerMap::Reg(uint32_t off) const
{
    auto it = m_regs.find(off & ~3u);
    // A word never written reads 0, and the lookup adds no entry.
    return it == m_regs.end() ? 0 : it->second;
}

uint32_t ControllerMap::BusRead(uint32_t off, unsigned width)
{
    uint32_t w = Reg(off);
    if (width == 32)
        return w;
    // Big-endian register: byte 0 is the most significant.
    unsigned shift = width == 16 ? (2 - (off & 2)) * 8 : (3 - (off & 3)) * 8;
    uint32_t mask = width == 16 ? 0xFFFFu : 0xFFu;
    return (w >> shift) & mask;
}

void ControllerMap::BusWrite(uint32_t off, unsigned width, uint32_t value)
{
    uint32_t w = Reg(off);
    if (width == 32) {
        w = value;
    } else {
        unsigned shift = width == 16 ? (2 - (off & 2)) * 8 : (3 - (off & 3)) * 8;
        uint32_t mask = (width == 16 ? 0xFFFFu : 0xFFu) << shift;
        // Keeps the word's other bytes: a byte write at offset 1 has shift 16 and changes bits
        // 16-23 only.
        w = (w & ~mask) | ((value << shift) & mask);
    }
    SetReg(off, w);
}

}  // namespace sim
