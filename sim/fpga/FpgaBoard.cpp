/*
 * Puts the controller, FPGA and timer models on one simulated bus and gives out the port addresses
 * at which the FPGA answers. Attach must run before accesses to those addresses reach the models,
 * and Detach takes the same three off again.
 */
#include "FpgaBoard.h"

#include "BoardMap.h"
#include "FpgaRegs.h"

namespace sim {

uint32_t BoardTimer::BusRead(uint32_t off, unsigned width)
{
    (void)off;
    m_reads++;
    uint16_t v = m_value;
    // The counter moves by m_step per read, not with time, and wraps at 16 bits: 0xFFFF with step
    // 1 becomes 0.
    m_value = static_cast<uint16_t>(m_value + m_step);
    // A 32-bit read carries the 16-bit value in its upper half, so 0x1234 reads as 0x12340000.
    return width == 32 ? static_cast<uint32_t>(v) << 16 : v;
}

void BoardTimer::BusWrite(uint32_t off, unsigned width, uint32_t value)
{
    // The counter is free-running; writes do not reach it.
    (void)off;
    (void)width;
    (void)value;
}

FpgaBoard::FpgaBoard(const FpgaConfig& fpga, int board_type, unsigned fpga_ws)
    : m_ctrl(board_type, fpga_ws), m_fpga(fpga)
{
}

void FpgaBoard::Attach(SimBus& bus)
{
    m_ctrl.Attach(bus);
    m_fpga.Attach(bus);
    bus.Map(BOARD_TIMER_REG, 2, &m_timer, "board timer");
}

void FpgaBoard::Detach(SimBus& bus)
{
    bus.Unmap(&m_ctrl);
    m_fpga.Detach(bus);
    bus.Unmap(&m_timer);
}

bus_addr_t FpgaBoard::RegisterAddr(uint32_t id) { return BoardRegisterAddr(id); }
bus_addr_t FpgaBoard::SktPortAddr() { return kFpgaBase + kPortSkt; }
bus_addr_t FpgaBoard::GangSktBaseAddr() { return kFpgaBase + kPortGangData; }
bus_addr_t FpgaBoard::GangSktCmpAddr() { return kFpgaBase + kPortGangCmp; }
bus_addr_t FpgaBoard::GangSktMaskAddr() { return kFpgaBase + kPortGangMask; }
bus_addr_t FpgaBoard::SingleSktBaseAddr() { return kFpgaBase + kPortSingleSkt; }

void FpgaBoard::SupplySet(unsigned supply, uint32_t level)
{
    // Supplies are numbered from 1 but stored from index 0; other numbers are ignored.
    if (supply >= 1 && supply <= 3)
        m_supply[supply - 1] = level;
}

void FpgaBoard::PowerSet(bool on)
{
    m_powered = on;
    m_fpga.SetPower(on);
}

}  // namespace sim
