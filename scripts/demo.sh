#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demonstration job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j"$(nproc)" --target nandprog
build/host/tools/nandprog/nandprog run examples/demo.toml
