// Data the code tests feed their encoders: bytes from a seeded generator, so
// a failing case comes back the same on every run.
#ifndef TESTS_ECC_RANDOMBYTES_H
#define TESTS_ECC_RANDOMBYTES_H

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

namespace ecctest {

inline std::vector<uint8_t> Random(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> d(n);
    for (uint8_t& b : d)
        b = static_cast<uint8_t>(rng());
    return d;
}

}   // namespace ecctest

#endif
