#!/usr/bin/env bash
# Fax pages into a PDF beside img2pdf, on the same TIFF files in one run:
#   bench/compare_fax.sh FOLDER [path/to/zeraduvir-bench]
# Prints both times, peaks and sizes, their ratios (below 1: ours is faster
# or smaller) and how pdfimages lists our pages' images (all ccitt when each
# page kept or was given one fax stream).
set -euo pipefail
source "$(dirname "$0")/compare_common.sh"
compare_start "$0 FOLDER [zeraduvir-bench]" "${1:-}" "${2:-}" img2pdf pdfimages
mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -iname '*.tif' -o -iname '*.tiff' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "no TIFF files in $folder" >&2; exit 2; }

echo "${#files[@]} files, $(du -ch "${files[@]}" | tail -n 1 | cut -f1)"
read -r ours_ms ours_kb < <(measure "$bench" pdf "$scratch/ours.pdf" "${files[@]}")
read -r their_ms their_kb < <(measure img2pdf "${files[@]}" -o "$scratch/img2pdf.pdf")
ours_size=$(stat -c %s "$scratch/ours.pdf")
their_size=$(stat -c %s "$scratch/img2pdf.pdf")
echo "ours $ours_ms ms ${ours_kb} KB $ours_size bytes | img2pdf $their_ms ms ${their_kb} KB $their_size bytes"
echo "time ratio $(ratio "$ours_ms" "$their_ms") | size ratio $(ratio "$ours_size" "$their_size")"
echo "our images by encoding: $(pdfimages -list "$scratch/ours.pdf" | awk 'NR > 2 { print $9 }' | sort | uniq -c | xargs)"
