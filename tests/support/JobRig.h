// A simulated programmer with the algorithm module loaded through the job
// driver, driven the way the host drives it: handshake, Initialize, then job
// operations (directly, or as the driver hands them over).
#ifndef TESTS_SUPPORT_JOBRIG_H
#define TESTS_SUPPORT_JOBRIG_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FlashAlg64.h"
#include "HostFatal.h"
#include "JobDriver.h"
#include "Programmer.h"
#include "dbgcon.h"
#include "stdnand.h"

class JobRig {
public:
    explicit JobRig(const sim::ProgrammerConfig& cfg) : prog(cfg), driver(Cleared(prog))
    {
        alg = driver.Algorithm();
        EXPECT_NE(alg, nullptr) << driver.Error();
    }
    JobRig(const JobRig&) = delete;
    JobRig& operator=(const JobRig&) = delete;

    FlashAlg* Flash() { return static_cast<FlashAlg*>(alg); }
    AlgImagePaging* Paging() { return FlashAlg64::PagingOf(alg); }
    StdNand* Nand() { return static_cast<StdNand*>(FlashAlg64::FromSv(alg)); }
    sim::SimHost& Host() { return prog.Host(); }
    sim::NandChip& Chip(unsigned host_socket) { return *prog.Chip(host_socket); }

    // Runs f and returns the fatal error it raised (code 0: none).
    template <class F>
    sim::HostError Fatal(F f)
    {
        return testsupport::FatalOf(f);
    }

    bool LogHas(const std::string& line)
    {
        for (const std::string& l : prog.Host().EventLog())
            if (l == line)
                return true;
        return false;
    }

    sim::Programmer prog;
    sim::JobDriver driver;
    SvAlgorithm* alg = nullptr;

private:
    static sim::Programmer& Cleared(sim::Programmer& p)
    {
        dbgcon::Clear();
        return p;
    }
};

// A configuration with the given features on a Nand-ZB board.
inline sim::ProgrammerConfig RigConfig(std::map<std::string, uint32_t> features = {})
{
    sim::ProgrammerConfig cfg;
    cfg.host.features = std::move(features);
    return cfg;
}

#endif
