// Where the simulated board places the programmer's registers and ports.
//
// The FPGA sits on the chip select at kFpgaBase. B, the 64 KB page of the
// pin register, is kFpgaBase; the state machine, block RAM and stream
// registers lie at their fixed offsets from B.
#ifndef SIM_HOST_BOARDMAP_H
#define SIM_HOST_BOARDMAP_H

#include <stdint.h>

namespace sim {

const uint32_t kFpgaBase = 0xFA400000u;
const uint32_t kFpgaSize = 0x00020000u;

// Offsets from B of the registers the host hands out.
enum BoardReg : uint32_t {
    kRegPinCtrl = 0x00,      // 32-bit, HW_REG_PIN_CTRL
    kRegCtrlA = 0x04,        // 16-bit, HW_REG_FPGA_CTRL_A
    kRegCtrlB = 0x06,        // 16-bit, HW_REG_FPGA_CTRL_B
    kRegStrobe = 0x08,       // 16-bit, HW_REG_STROBE
    kRegNandMode = 0x0A,     // 16-bit, HW_REG_NAND_MODE
    kRegScope = 0x0C,        // 16-bit, the scope pin (register 6's page + 0xC)
    kRegCfg9 = 0x0E,         // 16-bit, HW_REG_CFG_9
    kRegLane0 = 0x10,        // 16-bit each, HW_REG_SKT_LANE0..3
    kRegDutData0 = 0x18,     // 16-bit each, HW_REG_DUT_DATA0..3
    kRegFpgaVersion = 0x20,  // 32-bit, HW_REG_FPGA_VERSION
    kRegCfg8 = 0x24,         // 32-bit, HW_REG_CFG_8
    kRegOscFreq = 0x28,      // 32-bit, HW_REG_OSC_FREQ
    kPortGangData = 0x40,    // 16-bit gang data port
    kPortGangCmp = 0x42,     // 16-bit gang compare port
    kPortGangMask = 0x44,    // 16-bit compare-mask register
    kPortSingleSkt = 0x46,   // 16-bit single-socket data port
    kPortSkt = 0x48          // 16-bit socket port
};

// Bus address of a host register id on this board, 0 when there is none.
uint32_t BoardRegisterAddr(uint32_t hw_reg_id);

}  // namespace sim

#endif
