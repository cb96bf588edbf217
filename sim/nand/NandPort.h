// The pins of one NAND part as the FPGA drives them.
//
// Each call is one latched bus cycle (or, for the block transfers, a run of
// data cycles that behaves exactly like that many single cycles). The part
// takes a cycle only while it is powered and its chip enable is asserted;
// anything else is a protocol violation that the part records.
//
// On the 16-bit bus, bus word k of a page is the pair of bytes 2k (high)
// and 2k + 1 (low); the block transfers take and give pages in that form.
#ifndef SIM_NAND_NANDPORT_H
#define SIM_NAND_NANDPORT_H

#include <stdint.h>

namespace sim {

class NandPort {
public:
    virtual ~NandPort() {}

    virtual void SetPower(bool on) = 0;
    virtual void SetChipEnable(bool asserted) = 0;   // CE low
    virtual void SetWriteProtect(bool asserted) { (void)asserted; }

    virtual void CommandCycle(uint16_t cmd) = 0;     // CLE high, one WE pulse
    virtual void AddressCycle(uint16_t addr) = 0;    // ALE high, one WE pulse
    virtual void DataInCycle(uint16_t data) = 0;     // one WE pulse with data
    virtual uint16_t DataOutCycle() = 0;             // one RE pulse

    // words data cycles in, from bytes in bus order (2 bytes per word on x16).
    virtual void DataInBlock(const uint8_t* bytes, uint32_t words) = 0;
    // words data cycles out, into bytes in bus order.
    virtual void DataOutBlock(uint8_t* bytes, uint32_t words) = 0;

    // The ready/busy line; true when ready.
    virtual bool Ready() = 0;
};

}  // namespace sim

#endif
