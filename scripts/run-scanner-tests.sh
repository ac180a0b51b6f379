#!/usr/bin/env bash
# Runs the scanner tests of a build without the sanitizers against SANE's test
# backend (it cannot run under AddressSanitizer) and prints a one-line summary.
set -uo pipefail
build=${1:-build-nosan}
export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$build/bin/test_acquisition" --gtest_filter='*Scanner*' --gtest_brief=1 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
count() { sed -n "s/^\[  $1 *\] \([0-9]*\) tests\{0,1\}[,.].*/\1/p" "$log" | head -1; }
passed=$(count PASSED)
failed=$(count FAILED)
skipped=$(count SKIPPED)
echo "Scanner tests on SANE's test backend (no sanitizers): ${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped"
exit "$rc"
