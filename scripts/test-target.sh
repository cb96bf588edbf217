#!/usr/bin/env bash
# Builds the algorithm, the simulator and the test suites for the controller's
# CPU (32-bit big-endian PowerPC) and runs the tests under qemu-user, so that
# every page the algorithm writes is checked on the target's byte order too.
# The command-line tool and the benchmarks stay host-only.
set -euo pipefail
cd "$(dirname "$0")/.."
# cmake and the GoogleTest sources come with the host group.
scripts/install-deps.sh host target
# Build and test parallelism: NANDPROG_JOBS, else CMAKE_BUILD_PARALLEL_LEVEL, else
# every processor.
jobs=${NANDPROG_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}

cmake -S . -B build/ppc \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-powerpc.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNANDPROG_BUILD_TOOLS=OFF -DNANDPROG_BUILD_BENCH=OFF >/dev/null
cmake --build build/ppc -j"$jobs"
ctest --test-dir build/ppc --output-on-failure -j"$jobs"
