// Device definition: HYN_H9DA4GH2GHAMER_FBGA-107_K402_16bit.
//
// 4096 blocks of 64 pages, pages of 1024 main and 32 spare 16-bit words,
// a 16-bit bus. Everything that fits the generic NAND engine to this part
// is in the four records below.
#include "DeviceDef.h"

#include "stdnand.h"

namespace {

const DEVPARMS kDevParms = {
    1,            // record word
    402,          // adapter code
    0x6400,       // reserved
    0xAD,         // maker ID
    0xBC,         // device ID
    16,           // data width
    0,            // reserved
    0x10800000,   // device size in words
    4096,         // sector count
    96,           // pin count
    185,          // supply 1 level
    800,          // supply 2 level
    175,          // supply 3 level
    0,            // reserved
    30000,        // erase poll limit
    750,          // program poll limit
    3,            // reserved
    0x8000,       // bad-block mark position: spare word 0
    0x00000001,   // flag word 1
    0,            // flag word 2
    0,            // flag word 3
    {0, 0, 0, 0, 0},
};

struct PinsBuilder {
    DEVPINS pins;
    PinsBuilder()
    {
        for (int i = 0; i < DEVPINS_COUNT; i++) {
            pins.pin[i].value = 31;
            pins.pin[i].kind = 0;
        }
        Set(3, 3, 11);
        Set(4, 1, 10);
        Set(11, 189, 1);
        Set(12, 8, 1);
        Set(19, 188, 1);
        Set(20, 10, 1);
        Set(27, 187, 1);
        Set(28, 15, 1);
        Set(35, 12, 1);
        const uint32_t g59[4] = {32, 34, 36, 38};
        const uint32_t g67[4] = {96, 98, 100, 102};
        const uint32_t g75[4] = {33, 35, 37, 39};
        const uint32_t g83[4] = {97, 99, 101, 103};
        for (int k = 0; k < 4; k++) {
            Set(59 + k, g59[k], 4);
            Set(67 + k, g67[k], 4);
            Set(75 + k, g75[k], 4);
            Set(83 + k, g83[k], 4);
        }
        Set(91, 3, 11);
        Set(92, 1, 10);
        Set(93, 1, 10);
        Set(94, 3, 11);
    }
    void Set(int i, uint32_t value, uint32_t kind)
    {
        pins.pin[i].value = value;
        pins.pin[i].kind = kind;
    }
};

const PinsBuilder kPins;

const DEVSECTORS kDevSectors = {0, 0x107FF, 0x107EF800, 0x107FFFFF};

const StdNandParamsPins kNandParams = {
    4096,   // device blocks
    4096,   // image blocks
    64,     // pages per block
    80,     // maximum bad blocks
    1024,   // main words per page
    32,     // spare words per page
    3,      // address style: 5 address cycles
    30,     // read timeout
    500,    // reset timeout
    10,     // WE pin
    187,    // OE pin
    188,    // ALE pin
    189,    // CLE pin
    8,      // CE pin
    0,      // SE pin: none
    0,      // scheme feature name: the registry's default
    0,      // block offset
    0, 0,   // unused byte, FPGA access wait states
};

}  // namespace

const DEVPARMS* DeviceDevParms() { return &kDevParms; }
const DEVPINS* DeviceDevPins() { return &kPins.pins; }
const DEVSECTORS* DeviceDevSectors() { return &kDevSectors; }
const StdNandParamsPins* DeviceNandParams() { return &kNandParams; }
const char* DeviceName() { return "HYN_H9DA4GH2GHAMER_FBGA-107_K402_16bit"; }

SvAlgorithm* AlgoCreate()
{
    StdNand* alg = StdNand::CreateObj(&kDevParms, &kPins.pins, &kDevSectors, &kNandParams, 0, 0, 0, 0, 0, false);
    if (alg == 0)
        return 0;
    return alg;
}
