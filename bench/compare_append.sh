#!/usr/bin/env bash
# Appending photos to an existing PDF beside its peers, in one run:
#   [LINEARIZED=1] bench/compare_append.sh FOLDER [path/to/zeraduvir-bench]
# The existing PDF is img2pdf's of the folder's JPEG photos (its own writer,
# or with LINEARIZED=1 its default one, which linearizes through pikepdf); the
# same photos go at its end. Prints, for ours, the bytes passed through read/write
# (strace; copy_file_range apart) against the input, the CPU time (user +
# system: it does not depend on the machine's load) against img2pdf of the
# photos plus `qpdf --empty --pages old new`, and the peak memory against
# making a new PDF of the same photos.
set -euo pipefail
source "$(dirname "$0")/compare_common.sh"
compare_start "$0 FOLDER [zeraduvir-bench]" "${1:-}" "${2:-}" img2pdf qpdf strace
mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "no JPEG photos in $folder" >&2; exit 2; }

# CPU seconds (user + system) and peak kilobytes of a command: "S KB".
cpu() {
  /usr/bin/time -f '%U %S %M' -o "$scratch/cpu" "$@" >/dev/null 2>"$scratch/err" || { cat "$scratch/err" >&2; return 1; }
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$scratch/cpu"
}

engine=(--engine internal)
[ "${LINEARIZED:-0}" = 1 ] && engine=()
img2pdf "${engine[@]}" "${files[@]}" -o "$scratch/old.pdf"
photos=$(cat "${files[@]}" | wc -c)
old=$(stat -c %s "$scratch/old.pdf")
echo "${#files[@]} photos, $photos bytes; existing PDF $old bytes, $(qpdf --check-linearization "$scratch/old.pdf" 2>&1 | head -n 1)"

cp "$scratch/old.pdf" "$scratch/target.pdf"
read -r ours_s ours_kb < <(cpu "$bench" append "$scratch/target.pdf" "${files[@]}")
qpdf --check "$scratch/target.pdf" >/dev/null
cmp -n "$old" "$scratch/old.pdf" "$scratch/target.pdf" >/dev/null && prefix=yes || prefix=no
read -r new_s new_kb < <(cpu "$bench" pdf "$scratch/new-ours.pdf" "${files[@]}")
read -r img_s _ < <(cpu img2pdf "${files[@]}" -o "$scratch/new.pdf")
read -r qpdf_s _ < <(cpu qpdf --empty --pages "$scratch/old.pdf" "$scratch/new.pdf" -- "$scratch/merged.pdf")
their_s=$(awk -v a="$img_s" -v b="$qpdf_s" 'BEGIN { printf "%.2f", a + b }')

# Bytes each call moved, from strace's return values, by call.
cp "$scratch/old.pdf" "$scratch/target.pdf"
strace -f -qq -e trace=read,write,pread64,pwrite64,copy_file_range -e signal=none -o "$scratch/trace" \
  "$bench" append "$scratch/target.pdf" "${files[@]}" >/dev/null 2>&1
read -r rw kernel < <(awk '
  /= [0-9]+$/ { n = $NF + 0
    if ($0 ~ /copy_file_range\(/) k += n; else if ($0 ~ /(read|write|pread64|pwrite64)\(/) r += n }
  END { printf "%d %d\n", r, k }' "$scratch/trace")

echo "append: ours ${ours_s} s CPU, ${ours_kb} KB peak; file $(stat -c %s "$scratch/target.pdf") bytes, qpdf --check clean, old bytes a prefix: $prefix"
echo "        read/write $rw bytes, copy_file_range $kernel bytes: read/write / (existing + photos) $(ratio "$rw" $((old + photos)))"
echo "        img2pdf ${img_s} s + qpdf --empty --pages ${qpdf_s} s CPU: ratio $(awk -v a="$ours_s" -v b="$their_s" 'BEGIN { if (b <= 0) b = 0.01; printf "%.2f", a / b }')"
echo "        new PDF of the photos ${new_s} s CPU, ${new_kb} KB peak: peak ratio $(ratio "$ours_kb" "$new_kb")"
