// A register bus with just enough of the programmer for LM_Phapi: the
// controller's memory map that tells the board type (FPGA on chip select 3)
// and a register file for the FPGA registers the host hands out.
//
// Register id n of HwRegisterPtrGet sits at FakeRegBus::RegAddr(n); control
// register A carries the active-DUT mask in bits 12-15, which is what
// ActiveDUTMaskGet reads.
#ifndef TESTS_SUPPORT_FAKEREGBUS_H
#define TESTS_SUPPORT_FAKEREGBUS_H

#include <stdint.h>

#include <map>

#include "ProgAPI.h"
#include "RegBus.h"

namespace testsupport {

class FakeRegBus : public RegBus {
public:
    static const uint32_t kImmr = 0xFF000000u;          // SPR 638, upper 16 bits
    static const uint32_t kFpgaBase = 0xFA400000u;      // chip select 3 base
    static const uint32_t kRegFile = kFpgaBase + 0x100; // register id n at + 4 n

    static uint32_t RegAddr(uint32_t id) { return kRegFile + 4 * id; }

    FakeRegBus()
    {
        m_regs[kImmr + 0x118] = kFpgaBase | 1;   // BR3: the FPGA
        m_regs[kImmr + 0x11C] = 6u << 4;    // OR3: 6 wait states
        SetActiveDutMask(0xF);
    }

    // Bit s: socket index s takes part in the job.
    void SetActiveDutMask(uint8_t mask)
    {
        uint32_t a = RegAddr(HW_REG_FPGA_CTRL_A);
        m_regs[a] = (m_regs[a] & 0x0FFFu) | (static_cast<uint32_t>(mask & 0xF) << 12);
    }

    uint8_t Read8(bus_addr_t a) override { return static_cast<uint8_t>(Get(a)); }
    uint16_t Read16(bus_addr_t a) override { return static_cast<uint16_t>(Get(a)); }
    uint32_t Read32(bus_addr_t a) override { return Get(a); }
    void Write8(bus_addr_t a, uint8_t v) override { m_regs[a] = v; }
    void Write16(bus_addr_t a, uint16_t v) override { m_regs[a] = v; }
    void Write32(bus_addr_t a, uint32_t v) override { m_regs[a] = v; }
    uint8_t* Memory(bus_addr_t, uint32_t) override { return nullptr; }
    uint32_t SprRead(uint32_t spr) override { return spr == 638 ? kImmr : 0; }

private:
    uint32_t Get(bus_addr_t a) const
    {
        std::map<uint32_t, uint32_t>::const_iterator it = m_regs.find(a);
        return it == m_regs.end() ? 0 : it->second;
    }

    std::map<uint32_t, uint32_t> m_regs;
};

}  // namespace testsupport

#endif
