#!/usr/bin/env bash
# The task processor beside chained vips commands, on the same photo.
#   bench/compare_tasks.sh [PHOTO.jpg] [path/to/zeraduvir-bench]
# Without a photo a 6000 x 4000 (24 megapixel) one is made with vips.
# Ours: load, five tasks (rotate 15, resize 50 %, sharpen, text, frame), save JPEG.
# vips: load, similarity, resize, sharpen, save JPEG, as three commands with
# vips' own fast format in between (no text, no frame: it does less work).
# Prints both timings and the ratio ours / vips (below 1: we are faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
photo=${1:-}
bench=${2:-$root/build/bin/zeraduvir-bench}
if [ ! -x "$bench" ]; then
  echo "no $bench: build the zeraduvir-bench target first or pass the binary" >&2
  exit 2
fi
command -v vips >/dev/null || { echo "vips is not installed (libvips-tools)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ -z "$photo" ]; then
  # Smooth noise in three bands: compresses and resamples like a photo, not like a flat test card.
  vips gaussnoise "$scratch/n.v" 6000 4000 --sigma 60 --mean 128
  vips gaussblur "$scratch/n.v" "$scratch/b.v" 2
  vips cast "$scratch/b.v" "$scratch/c.v" uchar
  vips bandjoin "$scratch/c.v $scratch/c.v $scratch/c.v" "$scratch/photo.jpg[Q=90]"
  photo=$scratch/photo.jpg
fi

# One record a task: code, icon key, p1 .. p17, quoted, CR LF.
record() {
  local fields=("$@") out="" i
  while [ ${#fields[@]} -lt 19 ]; do fields+=(""); done
  for i in "${!fields[@]}"; do
    [ "$i" -gt 0 ] && out+=","
    out+="\"${fields[$i]}\""
  done
  printf '%s\r\n' "$out"
}
{
  record 2 rotate True 15 16777215
  record 3 resize False 50
  record 7 sharpen 5
  record 10 text True False True 0 2 "DejaVu Sans" 48 True False False 0 16777215 0 8 "Sample"
  record 13 frame 16777215 0 0 1
} >"$scratch/five.tbf"

ours=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" tasks "$photo" "$scratch/ours.jpg" "$scratch/five.tbf" | tail -n 1)
ours_ms=$(awk '{print $(NF-1)}' <<<"$ours")

start=$(date +%s%N)
vips similarity "$photo" "$scratch/r.v" --angle -15 --background "255 255 255"
vips resize "$scratch/r.v" "$scratch/s.v" 0.5
vips sharpen "$scratch/s.v" "$scratch/vips.jpg"
end=$(date +%s%N)
vips_ms=$(( (end - start) / 1000000 ))

echo "zeraduvir-bench tasks (5 tasks): $ours"
echo "vips similarity+resize+sharpen:  $(vipsheader "$scratch/vips.jpg" | awk '{print $2}') in $vips_ms ms"
awk -v a="$ours_ms" -v b="$vips_ms" 'BEGIN { if (b < 1) b = 1; printf "ratio (ours / vips): %.2f\n", a / b }'
