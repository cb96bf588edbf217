// The fatal error a piece of a job raises on the simulated host.
#ifndef TESTS_SUPPORT_HOSTFATAL_H
#define TESTS_SUPPORT_HOSTFATAL_H

#include "SimHost.h"

namespace testsupport {

// Runs f and returns the fatal error it raised (code 0: none).
template <class F>
sim::HostError FatalOf(F f)
{
    try {
        f();
    } catch (const sim::HostError& e) {
        return e;
    }
    return sim::HostError(0, 0, "", "");
}

}  // namespace testsupport

#endif
