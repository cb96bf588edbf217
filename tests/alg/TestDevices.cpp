/*
 * Builds StdNand objects from the shared device tables with one table swapped or added (an OTP
 * entry or a die list), and runs them in a rig. DeviceRig loads the module, completes its
 * handshake, destroys the module's object and then attaches the one its create function returns to
 * the programmer's host.
 */
#include "TestDevices.h"

#include <gtest/gtest.h>

#include "DeviceDef.h"

namespace testdev {

namespace {

const NAND_OTP_Entry kOtpEntries[1] = {{
    kOtpSector,
    kOtpBlock,
    0,           // page
    0,           // column
    kOtpBytes,
    0,           // no entry commands
    {0, 0, 0, 0},
    0x10,        // program confirm
    0x30,        // read confirm
    0x3,         // both confirms
}};
const NAND_OTP_Info kOtp = {1, kOtpEntries};

const NandDieInfo kTwoDies[2] = {{0xBC, 8, 0, 1}, {0xBC, 8, 2, 4095}};
// Differs from kTwoDies only in the final number, 4096 instead of 4095.
const NandDieInfo kBadDies[2] = {{0xBC, 8, 0, 1}, {0xBC, 8, 2, 4096}};

DEVPARMS TwoDieParms()
{
    // Works on a copy, so devices using the common table keep their flags.
    DEVPARMS p = *DeviceDevParms();
    // The OR gives two dies only if bits 8-11 start at 0; a 2 there would become 3, four dies.
    p.flags3 |= 0x100;   // dies - 1 in bits 8-11
    return p;
}
const DEVPARMS kTwoDieParms = TwoDieParms();

}  // namespace

StdNand* CreateOtpDevice()
{
    return StdNand::CreateObj(DeviceDevParms(), DeviceDevPins(), DeviceDevSectors(), DeviceNandParams(), &kOtp, 0,
                              0, 0, 0, 0, false);
}

StdNand* CreateTwoDieDevice()
{
    return StdNand::CreateObj(&kTwoDieParms, DeviceDevPins(), DeviceDevSectors(), DeviceNandParams(), 0, kTwoDies, 0,
                              0, 0, 0, 0, false);
}

StdNand* CreateBadDieTableDevice()
{
    return StdNand::CreateObj(&kTwoDieParms, DeviceDevPins(), DeviceDevSectors(), DeviceNandParams(), 0, kBadDies, 0,
                              0, 0, 0, 0, false);
}

DeviceRig::DeviceRig(const sim::ProgrammerConfig& cfg, StdNand* (*create)()) : prog(cfg)
{
    dbgcon::Clear();
    module.Load();
    EXPECT_NE(module.Handshake(&prog.Host()), nullptr) << module.Error();
    EXPECT_TRUE(module.Destroy());
    alg = create();
    EXPECT_NE(alg, nullptr);
    // EXPECT_NE records a failure but does not return, so null still reaches this line.
    if (alg)
        alg->ProgApiPtrSet(&prog.Host());
}

DeviceRig::~DeviceRig()
{
    SvAlgorithm::AlgorithmDestruct(alg);
    module.Unload();
}

bool DeviceRig::LogHas(const std::string& line) const
{
    // Matches whole lines exactly; a substring is not found.
    for (const std::string& l : const_cast<sim::Programmer&>(prog).Host().EventLog())
        if (l == line)
            return true;
    return false;
}

}  // namespace testdev
