#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, once under
# AddressSanitizer with UBSan, then the PowerPC target suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host
# Build and test parallelism: NANDPROG_JOBS, else CMAKE_BUILD_PARALLEL_LEVEL, else
# every processor.
jobs=${NANDPROG_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}

echo "== host build"
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j"$jobs"
ctest --test-dir build/host --output-on-failure -j"$jobs"

echo "== host build under AddressSanitizer and UBSan"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DNANDPROG_SANITIZE=ON -DNANDPROG_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

if [ -x scripts/test-target.sh ]; then
  echo "== PowerPC target build under qemu-user"
  scripts/test-target.sh
fi
