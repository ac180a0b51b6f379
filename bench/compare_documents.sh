#!/usr/bin/env bash
# Basket output beside its peers, on the same photos in one run:
#   bench/compare_documents.sh FOLDER [path/to/zeraduvir-bench]
#   pdf:    ours / img2pdf (both keep JPEG data unchanged)
#   tiff:   ours / ImageMagick convert (24-bit, no compression)
#   append: ours (photos at the end of a PDF of the same photos)
#           / img2pdf of the photos plus qpdf --empty --pages old new
# Prints times, peak memory and the ratios (below 1: we are faster).
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 FOLDER [zeraduvir-bench]" >&2
  exit 2
fi
folder=$1
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${2:-$root/build/bin/zeraduvir-bench}
[ -x "$bench" ] || { echo "no $bench: build the zeraduvir-bench target or pass the binary" >&2; exit 2; }
for tool in img2pdf convert qpdf /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "no JPEG photos in $folder" >&2; exit 2; }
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

echo "${#files[@]} photos, $(du -ch "${files[@]}" | tail -n 1 | cut -f1)"

read -r ours_ms ours_kb < <(measure "$bench" pdf "$scratch/ours.pdf" "${files[@]}")
read -r their_ms their_kb < <(measure img2pdf "${files[@]}" -o "$scratch/img2pdf.pdf")
echo "pdf:    ours $ours_ms ms ${ours_kb} KB $(stat -c %s "$scratch/ours.pdf") bytes | img2pdf $their_ms ms ${their_kb} KB $(stat -c %s "$scratch/img2pdf.pdf") bytes | ratio $(ratio "$ours_ms" "$their_ms")"

read -r ours_ms ours_kb < <(measure "$bench" tiff "$scratch/ours.tif" "${files[@]}")
read -r their_ms their_kb < <(measure convert "${files[@]}" -type TrueColor -depth 8 -compress None "$scratch/magick.tif")
echo "tiff:   ours $ours_ms ms ${ours_kb} KB | convert $their_ms ms ${their_kb} KB | ratio $(ratio "$ours_ms" "$their_ms")"

cp "$scratch/img2pdf.pdf" "$scratch/target.pdf"
read -r ours_ms ours_kb < <(measure "$bench" append "$scratch/target.pdf" "${files[@]}")
start=$(date +%s%N)
img2pdf "${files[@]}" -o "$scratch/new.pdf"
qpdf --empty --pages "$scratch/img2pdf.pdf" "$scratch/new.pdf" -- "$scratch/merged.pdf"
end=$(date +%s%N)
their_ms=$(( (end - start) / 1000000 ))
echo "append: ours $ours_ms ms ${ours_kb} KB | img2pdf + qpdf $their_ms ms | ratio $(ratio "$ours_ms" "$their_ms")"
