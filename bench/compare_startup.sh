#!/usr/bin/env bash
# Start-up beside a minimal Qt Widgets program, in one run on a fresh Xvfb:
#   bench/compare_startup.sh [RUNS] [BENCH]
# BENCH is build/bin/zeraduvir-bench by default; zeraduvir and
# zeraduvir-minimal-window are taken from beside it.
set -euo pipefail
runs=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${2:-$root/build/bin/zeraduvir-bench}
[ -x "$bench" ] || { echo "no $bench: build the zeraduvir-bench target or pass the binary" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

# Xvfb picks a free display and writes its number to the descriptor given.
scratch=$(mktemp -d)
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n 1 "$scratch/display")
echo "== without a session bus (an X server alone, as over ssh -X or in a bare window manager)"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$bench" startup "$runs"
# A desktop session has a D-Bus session bus: a program's first text then
# reaches the accessibility bridge at once instead of trying to start a bus.
if command -v dbus-run-session >/dev/null; then
  echo "== in a session with a D-Bus session bus (as a desktop has)"
  DISPLAY=$display QT_QPA_PLATFORM=xcb dbus-run-session -- "$bench" startup "$runs"
fi
