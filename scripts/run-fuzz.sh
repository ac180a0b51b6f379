#!/usr/bin/env bash
# Gives every fuzz target a short run from its seed corpus.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
shopt -s nullglob
for bin in "$build"/bin/fuzz_*; do
  name=$(basename "$bin")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/$name"
  echo "== $name ($seconds s)"
  if [ -d "$seeds" ]; then
    "$bin" -max_total_time="$seconds" -max_len=65536 "$corpus" "$seeds" 2>&1 | tail -n 3
  else
    "$bin" -max_total_time="$seconds" -max_len=65536 "$corpus" 2>&1 | tail -n 3
  fi
done
