#!/usr/bin/env bash
# Thumbnailing speed beside vipsthumbnail, on the same folder in one run.
#   bench/compare.sh FOLDER [path/to/zeraduvir-bench]
# Prints both timings and the ratio ours / vipsthumbnail (below 1: we are faster).
# vipsthumbnail also writes its thumbnails (to a scratch folder, in vips' own
# fast format); ours keeps them in memory as the folder list does.
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 FOLDER [zeraduvir-bench]" >&2
  exit 2
fi
folder=$1
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${2:-$root/build/bin/zeraduvir-bench}
if [ ! -x "$bench" ]; then
  echo "no $bench: run 'make bench' first or pass the binary" >&2
  exit 2
fi
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is not installed (libvips-tools)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.jpe' \
  -o -iname '*.png' -o -iname '*.tif' -o -iname '*.tiff' -o -iname '*.gif' -o -iname '*.bmp' \) | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "no images in $folder" >&2
  exit 2
fi

ours=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" thumbs "$folder" | tail -n 1)
ours_ms=$(awk '{print $(NF-1)}' <<<"$ours")

start=$(date +%s%N)
vipsthumbnail -s 40 -o "$scratch/%s.v" "${files[@]}" 2>/dev/null || true
end=$(date +%s%N)
vips_ms=$(( (end - start) / 1000000 ))

echo "zeraduvir-bench thumbs: $ours"
echo "vipsthumbnail -s 40:    ${#files[@]} files in $vips_ms ms"
awk -v a="$ours_ms" -v b="$vips_ms" 'BEGIN { if (b < 1) b = 1; printf "ratio (ours / vipsthumbnail): %.2f\n", a / b }'
