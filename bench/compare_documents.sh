#!/usr/bin/env bash
# Basket output beside its peers, on the same photos in one run:
#   bench/compare_documents.sh FOLDER [path/to/zeraduvir-bench]
#   pdf:    ours / img2pdf (both keep JPEG data unchanged)
#   tiff:   ours / ImageMagick convert (24-bit, no compression)
#   append: ours (photos at the end of a PDF of the same photos)
#           / img2pdf of the photos plus qpdf --empty --pages old new
# Prints times, peak memory and the ratios (below 1: we are faster).
set -euo pipefail
source "$(dirname "$0")/compare_common.sh"
compare_start "$0 FOLDER [zeraduvir-bench]" "${1:-}" "${2:-}" img2pdf convert qpdf
mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "no JPEG photos in $folder" >&2; exit 2; }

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
