#!/usr/bin/env bash
# Fuzzes every reader of untrusted input with libFuzzer under ASan and UBSan.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]     (default 60 seconds, every target)
# Targets: image jobfile markmap pagepool schemes statefile (tests/fuzz/fuzz_<target>.cpp).
# FUZZ_PARALLEL=N runs N targets at a time (default 4). Each target starts
# from its seed corpus (tests/fuzz/corpus/<target>) and the inputs found by
# earlier runs (build/fuzz/runs/<target>); a crash, hang or sanitizer report
# is kept in build/fuzz/artifacts/<target>/ (replay: build/fuzz/tests/fuzz/fuzz_<target> FILE).
# Prints per target the executions, executions per second, coverage at start
# and end, the new inputs and the crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(image jobfile markmap pagepool schemes statefile)
parallel=${FUZZ_PARALLEL:-4}

cxx=$(command -v clang++-14 || command -v clang++ || true)

if [ -z "$cxx" ]; then
  echo "fuzz: clang is missing; scripts/install-deps.sh fuzz installs it" >&2
  exit 1
fi
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNANDPROG_FUZZ=ON -DNANDPROG_BUILD_TESTS=OFF -DNANDPROG_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

run_one() {
  local t=$1 runs=build/fuzz/runs/$1 art=build/fuzz/artifacts/$1
  mkdir -p "$runs" "$art"
  build/fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$art/" "$runs" tests/fuzz/corpus/"$t" >build/fuzz/"$t".log 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-10s %12s %8s %16s %6s %7s\n' target executions exec/s coverage new crashes
for t in "${targets[@]}"; do
  log=build/fuzz/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
  cov0=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -1)
  cov1=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  crashes=$(find build/fuzz/artifacts/"$t" -type f | wc -l)
  [ "$crashes" -gt 0 ] && status=1
  printf '%-10s %12s %8s %16s %6s %7s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov0:-?} -> ${cov1:-?}" "${added:-?}" "$crashes"
done
[ "$status" -eq 0 ] || echo "fuzz: crashes kept in build/fuzz/artifacts/ (logs: build/fuzz/<target>.log)" >&2
exit "$status"
