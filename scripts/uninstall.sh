#!/usr/bin/env bash
# Removes what install.sh recorded: its files, then the folders it made, once
# they are empty. A recorded path outside the recorded prefix is never touched.
#   uninstall.sh RECORD [PREFIX]   (PREFIX, when given, must be the recorded one)
set -euo pipefail
record=$1
want=${2:-}

if [ ! -f "$record" ]; then
  echo "Nothing installed from this tree." >&2
  exit 1
fi
prefix=$(sed -n 's/^prefix\t//p' "$record")
if [ -z "$prefix" ] || [ "$prefix" = / ] || [[ $prefix != /* ]]; then
  echo "The install record $record names no usable prefix; nothing removed." >&2
  exit 1
fi
if [ -n "$want" ] && [ "$(realpath -m -- "$want")" != "$prefix" ]; then
  echo "This tree is installed under $prefix, not under $want; nothing removed." >&2
  exit 1
fi

# Inside the prefix, with no step out of it.
inside() {
  case $1 in
    "$prefix"/*) ;;
    *) return 1 ;;
  esac
  case /$1/ in
    */../* | */./*) return 1 ;;
  esac
}

while IFS=$'\t' read -r kind path; do
  [ "$kind" = file ] || continue
  if ! inside "$path"; then
    echo "skipped, outside $prefix: $path" >&2
    continue
  fi
  if [ -L "$path" ] || [ -f "$path" ]; then
    rm -f -- "$path"
    echo "removed $path"
  fi
done < "$record"

# Deepest first, so that a folder's own made folders go before it.
while IFS= read -r dir; do
  if [ "$dir" != "$prefix" ] && ! inside "$dir"; then
    echo "skipped, outside $prefix: $dir" >&2
    continue
  fi
  [ -d "$dir" ] && [ ! -L "$dir" ] && rmdir -- "$dir" 2>/dev/null && echo "removed $dir/"
done < <(sed -n 's/^dir\t//p' "$record" | awk '{ print gsub("/", "/") "\t" $0 }' | sort -t$'\t' -k1,1nr | cut -f2-)

rm -f -- "$record"
