#!/usr/bin/env bash
# Runs the scanner tests of a build without the sanitizers against SANE's test
# backend (it cannot run under AddressSanitizer) and prints a one-line summary.
#
# The test backend stops its reader thread with an asynchronous cancel. One
# that lands while the thread holds the allocator's lock leaves the lock
# taken, and the next thread of the process to free memory in that arena
# waits forever (about one run of the whole set in six hung). So each test
# runs in a process of its own, bounded in time; a test whose process hangs
# is run again, up to three times. Any failure, or three hangs, fails.
set -uo pipefail
build=${1:-build-nosan}
bound=${SCANNER_TEST_SECONDS:-60}
binary="$build/bin/test_acquisition"
export QT_QPA_PLATFORM=offscreen
# A process killed for hanging cannot remove its temporary folders: they go here.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
[ -x "$binary" ] || { echo "no $binary" >&2; exit 2; }

mapfile -t tests < <("$binary" --gtest_filter='*Scanner*' --gtest_list_tests 2>/dev/null | awk '
  /^[^ ]/ { suite = $1; next }
  /^  / { print suite $1 }')
[ ${#tests[@]} -gt 0 ] || { echo "no scanner tests listed by $binary" >&2; exit 2; }

passed=0 failed=0 skipped=0 hangs=0 rc=0
for test in "${tests[@]}"; do
  for attempt in 1 2 3; do
    out=$(timeout --signal=KILL "$bound" "$binary" --gtest_filter="$test" --gtest_brief=1 2>&1)
    code=$?
    [ "$code" -eq 137 ] || break
    hangs=$((hangs + 1))
    echo "$test hung in SANE's test backend (attempt $attempt of 3)"
  done
  if [ "$code" -eq 0 ]; then
    if grep -q '^\[  SKIPPED \] 1 test' <<<"$out"; then skipped=$((skipped + 1)); else passed=$((passed + 1)); fi
  else
    failed=$((failed + 1))
    rc=1
    echo "$out"
    echo "$test failed (exit $code)"
  fi
done
echo "Scanner tests on SANE's test backend (no sanitizers): $passed passed, $failed failed, $skipped skipped ($hangs hung runs repeated)"
exit "$rc"
