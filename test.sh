#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: headless, GUI (under Xvfb), audio (JACK dummy
# server started by the test run) and plug-in (VST 2.x test host), then the headless and plug-in tests again
# in a sanitizer build.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
status=0
# The screen the platform notes ask for: the default one is too small and too shallow for a rack or a host window.
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24")

# First the layers of the sources: no include points from a lower layer to a higher one.
"$root/tools/check-layers.sh" || status=1
"$root/tools/setup.sh" "$root/build" || exit 1
cd "$root/build"
ctest -L unit --output-on-failure -j "$jobs" || status=1
ctest -L install --output-on-failure || status=1
# The unit binary whole, as one process: a test that leans on what an earlier one left (or leaves something for
# a later one) fails here, where ctest's one process per test would hide it. It runs on one processor beside the
# stages below (its files are its own temporary folders) and reports at the end.
whole_log="$root/build/unit-tests-whole.log"
"$root/build/bin/kwx_unit_tests" --gtest_brief=1 >"$whole_log" 2>&1 &
whole_pid=$!
"${xvfb[@]}" ctest -L gui --output-on-failure || status=1
"${xvfb[@]}" ctest -L audio --output-on-failure || status=1
ctest -L plugin --output-on-failure -j "$jobs" || status=1
# Once more with a display: the plug-in then starts the toolkit with its GUI application.
"${xvfb[@]}" ctest -L plugin --output-on-failure -j "$jobs" || status=1

KWX_TARGETS="kwx_unit_tests kwx_plugin_tests" \
  "$root/tools/setup.sh" "$root/build-asan" -DKWX_SANITIZE=ON -DKWX_BUILD_BENCH=OFF || { kill "$whole_pid"; exit 1; }
cd "$root/build-asan"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure -j "$jobs" || status=1

# The plug-ins' close must free everything they made: leak detection on.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L plugin --output-on-failure -j "$jobs" || status=1
# Again with a display, so the plug-in's toolkit start, its editor and a host thread's GLib loop run under it too.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "${xvfb[@]}" ctest -L plugin --output-on-failure -j "$jobs" || status=1

# The readers of outside files under libFuzzer, for a bounded time each (needs clang).
"$root/tools/run-fuzzers.sh" "$root/build-fuzz" || status=1
# The shared stores' tests (preset manager, preferences) under ThreadSanitizer.
"$root/tools/run-tsan.sh" "$root/build-tsan-stores" || status=1

# The tests that drive code from several threads (labels unit_threads and gui_threads, given to the tests whose
# names carry "Threads"), again under ThreadSanitizer; the GUI ones one at a time under Xvfb, with the reports of
# the toolkit's own uninstrumented libraries suppressed (tests/tsan/toolkit.supp names none of our code). Only
# the test programs are built.
KWX_TARGETS="kwx_unit_tests kwx_gui_tests kwx_plugin_tests" \
  "$root/tools/setup.sh" "$root/build-tsan" -DKWX_SANITIZE_THREAD=ON -DKWX_BUILD_BENCH=OFF || { kill "$whole_pid"; exit 1; }
cd "$root/build-tsan"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest -L '^unit_threads$' --output-on-failure -j "$jobs" || status=1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan/toolkit.supp" \
  "${xvfb[@]}" ctest -L '^gui_threads$' --output-on-failure || status=1
# Every plug-in test (its threaded ones among them) with a display, so that the toolkit starts its GUI and its
# own locks meet the plug-in's.
# Four at a time: under ThreadSanitizer a loaded machine can hold the toolkit's thread past the editor's 2 s
# bound for an open or close, which the plug-in then refuses, as it should on a real host.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "${xvfb[@]}" ctest -L plugin --output-on-failure -j 4 || status=1

echo "The unit binary run whole, as one process:"
wait "$whole_pid" || status=1
cat "$whole_log"

if [ $status -ne 0 ]; then echo "Some tests failed."; fi
exit $status
