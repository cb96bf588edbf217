/*
 * Turns a host register id into its bus address: kFpgaBase plus the offset from BoardMap.h.
 */
#include "BoardMap.h"

#include "ProgAPI.h"

namespace sim {

uint32_t BoardRegisterAddr(uint32_t id)
{
    switch (id) {
    case HW_REG_SKT_LANE0:
    case HW_REG_SKT_LANE1:
    case HW_REG_SKT_LANE2:
    case HW_REG_SKT_LANE3:
        // The lanes are 16-bit registers two bytes apart, so the four ids must be consecutive:
        // HW_REG_SKT_LANE2 gives 0xFA400000 + 0x10 + 4 = 0xFA400014.
        return kFpgaBase + kRegLane0 + 2 * (id - HW_REG_SKT_LANE0);
    case HW_REG_PIN_CTRL: return kFpgaBase + kRegPinCtrl;
    case HW_REG_FPGA_CTRL_B: return kFpgaBase + kRegCtrlB;
    case HW_REG_FPGA_CTRL_A: return kFpgaBase + kRegCtrlA;
    case HW_REG_STROBE: return kFpgaBase + kRegStrobe;
    case HW_REG_CFG_8: return kFpgaBase + kRegCfg8;
    case HW_REG_CFG_9: return kFpgaBase + kRegCfg9;
    case HW_REG_FPGA_VERSION: return kFpgaBase + kRegFpgaVersion;
    case HW_REG_DUT_DATA0:
    case HW_REG_DUT_DATA1:
    case HW_REG_DUT_DATA2:
    case HW_REG_DUT_DATA3:
        return kFpgaBase + kRegDutData0 + 2 * (id - HW_REG_DUT_DATA0);
    case HW_REG_OSC_FREQ: return kFpgaBase + kRegOscFreq;
    case HW_REG_NAND_MODE: return kFpgaBase + kRegNandMode;
    // 0 cannot be mistaken for a register, as every mapped address is at or above kFpgaBase.
    default: return 0;
    }
}

}  // namespace sim
