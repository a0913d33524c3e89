#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (under a virtual
# display, so the tests that open a window run too). Besides the main build,
# the sound engine's unit tests are built and run under ThreadSanitizer in
# build-tsan/ and under AddressSanitizer in build-asan/
# (scripts/test_sanitized.sh). Extra arguments go to the main run's ctest,
# e.g. scripts/test.sh -L unit.
# QMV_JOBS is the limit of everything the command runs at once (default: one
# per core): the three builds, and then the three test runs, come one after
# the other, each with every job, so that no run's tests stand beside another
# run's build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QMV_JOBS=${QMV_JOBS:-$(nproc)}
"$root/scripts/setup.sh"

# Each step says its wall time and the processor time (user + sys) of what it
# ran, so that a slow run shows where its time went.
cpu_ticks() { awk '{print $16 + $17}' "/proc/$$/stat"; }
timed() {
  local name=$1 start=$SECONDS ticks status=0
  ticks=$(cpu_ticks)
  shift
  "$@" || status=$?
  echo "test.sh: $name: $((SECONDS - start)) s, processor $((($(cpu_ticks) - ticks) / $(getconf CLK_TCK))) s" >&2
  return "$status"
}

timed "main build" "$root/scripts/build.sh" -DQMV_TESTS=ON
timed "ThreadSanitizer build" "$root/scripts/test_sanitized.sh" thread build
timed "AddressSanitizer build" "$root/scripts/test_sanitized.sh" address build

# Each run goes on whatever another found; a failure fails the command once
# all three are over. The sanitizer runs mark their lines with their name,
# and each keeps its output, so that what failed in it is repeated last,
# where the tail of a long log shows it.
sanitized() {
  "$root/scripts/test_sanitized.sh" "$1" test 2>&1 | tee "$root/build/sanitized-$1.log" | sed -u "s/^/[$1] /"
  return "${PIPESTATUS[0]}"
}
# A failed test's own lines: ctest prints them after its verdict, up to the
# next test's line or the summary (at most 60 of each are repeated).
failed_tests_output() {
  awk '/\*\*\*(Failed|Exception|Timeout|Not Run)/ {keep = 60; print; next}
       /^ *Start +[0-9]+: |^[0-9]+\/[0-9]+ Test +#|^[0-9]+% tests passed/ {keep = 0}
       keep > 0 {keep--; print}' "$1"
}
# A sanitizer run's failures: its failed tests' lines, then its closing
# lines (the list of failed tests and any sanitizer report).
sanitizer_failures() {
  failed_tests_output "$1"
  sed -n '/tests FAILED:\|Sanitizer reports (full output/,$p' "$1"
}
# The main run keeps its output too.
# -noreset: an X server resets when its last client leaves, and refuses the
# connections that arrive meanwhile; with tests starting and ending side by
# side a test's window then failed now and then, and SDL fell back to a
# display without X (one XOpenDisplay in 700 beside a loop of window tests).
main_tests() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --output-on-failure --no-tests=error --parallel "$QMV_JOBS" "$@" 2>&1 | tee "$root/build/main-tests.log"
  return "${PIPESTATUS[0]}"
}
tsan=0 asan=0 status=0
timed "ThreadSanitizer tests" sanitized thread || tsan=$?
timed "AddressSanitizer tests" sanitized address || asan=$?
cd "$root/build"
timed "main tests" main_tests "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "What failed in the main run (its list is above):" >&2
  failed_tests_output "$root/build/main-tests.log" >&2
fi
# A sanitizer run's failures, repeated: sanitizer_failed thread ThreadSanitizer.
sanitizer_failed() {
  sanitizer_failures "$root/build/sanitized-$1.log" | sed "s/^/[$1] /" >&2
  echo "The sound tests under $2 failed: above, what failed; all their lines," \
    "marked [$1], come before the main run." >&2
}
if [ "$tsan" -ne 0 ]; then sanitizer_failed thread ThreadSanitizer; fi
if [ "$asan" -ne 0 ]; then sanitizer_failed address AddressSanitizer; fi
for failed in "$tsan" "$asan"; do
  if [ "$failed" -ne 0 ]; then exit "$failed"; fi
done
exit "$status"
