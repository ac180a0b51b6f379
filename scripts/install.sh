#!/usr/bin/env bash
# Installs a build tree under PREFIX, stripped, and keeps a record of its own of
# what it put there: every file, and every folder that did not exist before.
# `uninstall.sh RECORD` removes exactly that. CMake's install_manifest.txt is
# not the record: the package build's staging install rewrites it with /usr paths.
#   install.sh BUILD_DIR PREFIX RECORD
set -euo pipefail
build=$1
prefix=$2
record=$3

case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
# One spelling of the prefix: the record's paths are checked against it textually.
prefix=$(realpath -m -- "$prefix")
if [[ $prefix == *$'\n'* || $prefix == *$'\t'* ]]; then
  echo "PREFIX must not hold a tab or a line break" >&2
  exit 1
fi

# One prefix per record: a second place would leave the first one without a record.
if [ -f "$record" ]; then
  old=$(sed -n 's/^prefix\t//p' "$record")
  if [ "$old" != "$prefix" ]; then
    echo "This tree is installed under $old; run 'make uninstall PREFIX=$old' first." >&2
    exit 1
  fi
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# A staged copy tells which folders the install needs, so that the ones
# missing now can be recorded as made by it.
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
new_dirs=()
while IFS= read -r -d '' d; do
  d=${d#"$stage"}
  [ -e "$d" ] || new_dirs+=("$d")
done < <(find "$stage$prefix" -type d -print0)

cmake --install "$build" --prefix "$prefix" --strip

{
  printf 'prefix\t%s\n' "$prefix"
  # Folders and files of an earlier install under the same prefix stay recorded.
  if [ -f "$record" ]; then
    grep -E $'^(dir|file)\t' "$record" || true
  fi
  for d in "${new_dirs[@]}"; do printf 'dir\t%s\n' "$d"; done
  (cd "$stage" && find ".$prefix" ! -type d -print) | sed 's|^\.|file\t|'
} | awk '!seen[$0]++' > "$record.new"
mv "$record.new" "$record"
echo "Installed under $prefix; 'make uninstall' removes it."
