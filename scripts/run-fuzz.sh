#!/usr/bin/env bash
# Runs every fuzz target for the given seconds from its seed corpus and what
# earlier runs found. A target that crashes, leaks, hangs past -timeout or
# takes more than -rss_limit_mb keeps its input under $build/findings/<target>/;
# the others still run, and the script fails at the end.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
shopt -s nullglob
failed=()
targets=("$build"/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/bin" >&2
  exit 1
fi
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/findings/$name.log"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  echo "== $name ($seconds s)"
  # A picture that takes seconds or gigabytes is a finding here, as it is for the user.
  "$bin" -max_total_time="$seconds" -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1
  status=$?
  grep -E '^(#[0-9]+ *DONE|Done [0-9]+ runs)' "$log" | tail -n 1
  if [ $status -ne 0 ]; then
    failed+=("$name")
    grep -E 'ERROR: |SUMMARY: |Test unit written' "$log" | head -n 5
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "findings in: ${failed[*]} (inputs and logs under $build/findings)" >&2
  exit 1
fi
