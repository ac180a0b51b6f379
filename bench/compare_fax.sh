#!/usr/bin/env bash
# Fax pages into a PDF beside img2pdf, on the same TIFF files in one run:
#   bench/compare_fax.sh FOLDER [path/to/zeraduvir-bench]
# Prints both times, peaks and sizes, their ratios (below 1: ours is faster
# or smaller) and how pdfimages lists our pages' images (all ccitt when each
# page kept or was given one fax stream).
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 FOLDER [zeraduvir-bench]" >&2
  exit 2
fi
folder=$1
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${2:-$root/build/bin/zeraduvir-bench}
[ -x "$bench" ] || { echo "no $bench: build the zeraduvir-bench target or pass the binary" >&2; exit 2; }
for tool in img2pdf pdfimages /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -iname '*.tif' -o -iname '*.tiff' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "no TIFF files in $folder" >&2; exit 2; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Milliseconds and peak kilobytes of a command: "MS KB".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$scratch/mem" "$@" >/dev/null 2>"$scratch/err" || { cat "$scratch/err" >&2; return 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$scratch/mem")"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 1) b = 1; printf "%.2f", a / b }'; }

echo "${#files[@]} files, $(du -ch "${files[@]}" | tail -n 1 | cut -f1)"
read -r ours_ms ours_kb < <(measure "$bench" pdf "$scratch/ours.pdf" "${files[@]}")
read -r their_ms their_kb < <(measure img2pdf "${files[@]}" -o "$scratch/img2pdf.pdf")
ours_size=$(stat -c %s "$scratch/ours.pdf")
their_size=$(stat -c %s "$scratch/img2pdf.pdf")
echo "ours $ours_ms ms ${ours_kb} KB $ours_size bytes | img2pdf $their_ms ms ${their_kb} KB $their_size bytes"
echo "time ratio $(ratio "$ours_ms" "$their_ms") | size ratio $(ratio "$ours_size" "$their_size")"
echo "our images by encoding: $(pdfimages -list "$scratch/ours.pdf" | awk 'NR > 2 { print $9 }' | sort | uniq -c | xargs)"
