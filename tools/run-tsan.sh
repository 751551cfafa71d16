#!/usr/bin/env bash
# Builds the shared stores' tests with ThreadSanitizer (tests/tsan) and runs them; any race fails the run.
# Usage: tools/run-tsan.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
cmake -S "$root/tests/tsan" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" --parallel "${KWX_JOBS:-$(nproc)}" || exit 1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$build/bin/kwx_tsan_tests" --gtest_brief=1
