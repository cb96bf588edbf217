#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
#   scripts/install-deps.sh [host|target|fuzz ...]   (default: host)
# fuzz: clang and libFuzzer for the fuzz targets (scripts/fuzz.sh).
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -euo pipefail

host_pkgs=(cmake make g++ googletest libgtest-dev libbenchmark-dev libcli11-dev libtomlplusplus-dev nlohmann-json3-dev)
target_pkgs=(g++-powerpc-linux-gnu qemu-user)
fuzz_pkgs=(clang-14 libfuzzer-14-dev)

want=()
for group in "${@:-host}"; do
  case "$group" in
    host) want+=("${host_pkgs[@]}") ;;
    target) want+=("${target_pkgs[@]}") ;;
    fuzz) want+=("${fuzz_pkgs[@]}") ;;
    *) echo "install-deps: unknown package group '$group' (host, target or fuzz)" >&2; exit 64 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing; install them as root and run again:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
