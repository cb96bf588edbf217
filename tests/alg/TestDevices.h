// Device definitions that exist only in the tests: the shipped part with an
// OTP area, and the shipped part described as two dies. They reach the
// constructor forms the shipped device does not use.
//
// The simulated part has no OTP mode: the OTP area here is its last block,
// page 0, reached with the plain page commands (no entry commands), so the
// OTP program, verify, read and blank check run against a page the tests
// can look at. The two dies share the part's chip enable and split its
// blocks at block 2; their die blocks are the device blocks.
#ifndef TESTS_ALG_TESTDEVICES_H
#define TESTS_ALG_TESTDEVICES_H

#include <stdint.h>

#include "HostFatal.h"
#include "ModuleRunner.h"
#include "Programmer.h"
#include "dbgcon.h"
#include "stdnand.h"

namespace testdev {

const uint32_t kOtpSector = 1;     // image block whose first bytes go to the OTP page
const uint32_t kOtpBlock = 4095;   // the OTP page: block 4095, page 0, column 0
const uint32_t kOtpBytes = 64;

// CreateObj with the OTP description / the die table.
StdNand* CreateOtpDevice();
StdNand* CreateTwoDieDevice();
// The die-table form with a table whose second die runs past the device.
StdNand* CreateBadDieTableDevice();

// A simulated programmer with the module loaded and the given device built
// in place of the shipped one (the shipped algorithm is destroyed after the
// handshake, the way the host ends a job).
class DeviceRig {
public:
    DeviceRig(const sim::ProgrammerConfig& cfg, StdNand* (*create)());
    ~DeviceRig();
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;

    sim::SimHost& Host() { return prog.Host(); }
    sim::NandChip& Chip(unsigned host_socket) { return *prog.Chip(host_socket); }
    AlgImagePaging* Paging() { return alg; }
    bool LogHas(const std::string& line) const;

    // Runs f and returns the fatal error it raised (code 0: none).
    template <class F>
    sim::HostError Fatal(F f)
    {
        return testsupport::FatalOf(f);
    }

    sim::Programmer prog;
    sim::ModuleRunner module{5000};
    StdNand* alg = nullptr;
};

}  // namespace testdev

#endif
