#!/usr/bin/env bash
# Shared set-up of ./run.sh and ./test.sh: installs the missing Debian packages, configures and builds
# a CMake tree. Usage: tools/setup.sh BUILD_DIR [extra cmake arguments...]
# KWX_JOBS sets the build's parallel jobs (default: every processor); KWX_TARGETS, a space-separated list of
# targets, builds only those (default: everything, tests and benchmarks included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift

packages=(cmake ninja-build pkg-config g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
          libwxgtk3.2-dev portaudio19-dev libportmidi-dev libfftw3-dev libboost-dev libmd-dev
          libgtk-3-dev libx11-dev xvfb xauth jackd2 libjack-jackd2-dev fonts-dejavu-core libzita-convolver-dev
          dpf-plugins-vst sox libcairo2-dev libpango1.0-dev poppler-utils clang libclang-rt-dev
          libgtk2.0-0 ccache locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run as root:"
    echo "  apt-get install -y ${missing[*]}"
    exit 1
  fi
fi

# A comma-decimal locale for the tests that read and print numbers in the C syntax whatever the process locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Generating the locale de_DE.UTF-8 for the tests"
    localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || echo "Could not generate de_DE.UTF-8: the locale tests will skip"
  else
    echo "No de_DE.UTF-8 locale: the locale tests will skip (or fail with CI set). Run as root:"
    echo "  localedef -i de_DE -f UTF-8 de_DE.UTF-8"
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${KWX_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${KWX_JOBS:-$(nproc)}" "${targets[@]}"
