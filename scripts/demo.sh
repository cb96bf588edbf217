#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demonstration job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j"${NANDPROG_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" --target nandprog
cd examples
[ -f image.bin ] || ../build/host/tools/nandprog/nandprog make-image --pattern stamp --blocks 40 -o image.bin
../build/host/tools/nandprog/nandprog run demo.toml --map demo.svg --json demo.json
