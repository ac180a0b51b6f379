# Shared by the bench/compare_*.sh scripts (sourced, not run): the argument
# and tool checks, the scratch folder and the measuring of one command.
#   compare_start USAGE FOLDER BENCH TOOL...   sets folder, bench, scratch

compare_start() {
  local usage=$1 dir=${2:-} given=${3:-}
  shift 3 || true
  if [ -z "$dir" ] || [ ! -d "$dir" ]; then
    echo "usage: $usage" >&2
    exit 2
  fi
  folder=$dir
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  bench=${given:-$root/build/bin/zeraduvir-bench}
  [ -x "$bench" ] || { echo "no $bench: build the zeraduvir-bench target or pass the binary" >&2; exit 2; }
  local tool
  for tool in "$@" /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
  done
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
}

# Milliseconds and peak kilobytes of a command: "MS KB".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$scratch/mem" "$@" >/dev/null 2>"$scratch/err" || { cat "$scratch/err" >&2; return 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$scratch/mem")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 1) b = 1; printf "%.2f", a / b }'; }
