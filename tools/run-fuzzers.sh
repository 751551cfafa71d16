#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for a bounded time on its seed corpus
# (tests/fuzz/corpus/<name>); inputs found on the way go to a scratch folder, never into the source tree.
# Usage: tools/run-fuzzers.sh BUILD_DIR   (KWX_FUZZ_SECONDS per target)
# Without KWX_FUZZ_SECONDS (the test run, CI) each target only replays its seed corpus, so the outcome
# does not depend on chance; a fuzzing session by hand sets the seconds to explore.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${KWX_FUZZ_SECONDS:-0}
# By hand a machine without clang skips the stage; under CI (CI set) a fuzz stage that cannot build its targets
# is a failure, never a pass that fuzzed nothing.
skip_or_fail() {
  if [ -n "${CI:-}" ]; then
    echo "Fuzz targets not built: $1 (CI is set: this fails the run)"
    exit 1
  fi
  echo "Fuzz targets skipped: $1"
  exit 0
}
command -v clang++ >/dev/null 2>&1 || skip_or_fail "clang++ not found (tools/setup.sh installs it)"
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null || skip_or_fail "configuring failed"
cmake --build "$build" --parallel "${KWX_JOBS:-$(nproc)}" || exit 1
ls "$build"/bin/*_fuzz >/dev/null 2>&1 || skip_or_fail "no fuzz target in $build/bin"
status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for fuzzer in "$build"/bin/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  mkdir -p "$scratch/$name"
  if [ "$seconds" -gt 0 ]; then
    echo "Fuzzing $name for ${seconds}s"
    budget=(-max_total_time="$seconds")
  else
    echo "Replaying the seed corpus of $name"
    budget=(-runs=0)
  fi
  if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 TMPDIR="$scratch" \
       "$fuzzer" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$scratch/" "$scratch/$name" "$root/tests/fuzz/corpus/$name" \
       >"$scratch/$name.log" 2>&1; then
    echo "Fuzz target $name failed:"; tail -60 "$scratch/$name.log"
    mkdir -p "$build/artifacts" && cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$build/artifacts/" 2>/dev/null
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$scratch/$name.log" | tail -2
  fi
done
exit $status
