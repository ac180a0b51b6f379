#!/usr/bin/env bash
# Checks that the Debian package's Depends bring in every library its programs
# link or load: the Depends are what cpack writes (the declared packages in
# CPackConfig.cmake and what dpkg-shlibdeps finds in the programs), and every
# file the loader maps for the programs and for each library loaded at its
# first call (late-libraries.txt, with what those pull in) must belong to a
# package among them or among what they depend on, recursively.
#   check-package-depends.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

programs=("$build/bin/zeraduvir" "$build"/bin/zeraduvir-player-*)
for p in "${programs[@]}"; do [ -x "$p" ] || fail "no program $p (build it first)"; done
[ -f "$build/lazy/late-libraries.txt" ] || fail "no $build/lazy/late-libraries.txt"

# The Depends line cpack writes: its own list, then dpkg-shlibdeps' (run as cpack runs it).
declared=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$declared" ] || fail "CPackConfig.cmake declares no Depends"
mkdir -p "$tmp/pkg/debian"
: > "$tmp/pkg/debian/control"
shlibs=$(cd "$tmp/pkg" && dpkg-shlibdeps -O "${programs[@]}" 2>"$tmp/shlibdeps.err" | sed -n "s/^shlibs:Depends=//p") || fail "dpkg-shlibdeps: $(cat "$tmp/shlibdeps.err")"
depends="$declared, $shlibs"
# Package names alone: versions and alternatives ("a (>= 1) | b") dropped, each alternative kept.
roots=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/^ *//; s/ *$//' | grep -v '^$' | sort -u)
# Everything those bring in: Depends and Pre-Depends, recursively.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances $roots 2>/dev/null | grep -v '^ ' | sed 's/:.*//; s/[<>]//g' | sort -u > "$tmp/brought"
echo "$roots" >> "$tmp/brought"

# Every library file the programs map at start, and each late library with what it maps.
{
  for p in "${programs[@]}"; do ldd "$p"; done
  while read -r name soname package file; do
    [ -n "$file" ] || continue
    [ -e "$file" ] || fail "the late library $name ($file) is not installed here"
    echo " $soname => $file"
    grep -qx "$package" "$tmp/brought" || fail "the late library $name's package $package is not in the Depends"
    ldd "$file"
  done < "$build/lazy/late-libraries.txt"
} | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) (0x.*/\1/p' | sort -u > "$tmp/files"
[ -s "$tmp/files" ] || fail "ldd listed no libraries"

# The package of each file, asked of dpkg in one go: dpkg knows a file by the
# path it installed, which the loader may reach through /lib or a link.
while read -r f; do
  real=$(readlink -f "$f")
  for c in "$f" "$real"; do
    echo "$f $c"
    case $c in
      /lib/*) echo "$f /usr$c" ;;
      /usr/lib/*) echo "$f ${c#/usr}" ;;
    esac
  done
done < "$tmp/files" | sort -u > "$tmp/candidates"
cut -d' ' -f2 "$tmp/candidates" | sort -u | xargs dpkg-query -S 2>/dev/null \
  | sed -n 's/^\([^:,]*\)[^ ]* \(\/.*\)$/\2 \1/p' | sort -u > "$tmp/owners" || true

awk 'NR == FNR { owner[$1] = $2; next }
     !($1 in found) && ($2 in owner) { found[$1] = owner[$2] }
     END { for (f in found) print f, found[f] }' "$tmp/owners" "$tmp/candidates" > "$tmp/found"

missing=0
checked=0
while read -r f; do
  pkg=$(awk -v f="$f" '$1 == f { print $2 }' "$tmp/found")
  if [ -z "$pkg" ]; then
    echo "FAIL: no package holds $f" >&2
    missing=1
    continue
  fi
  checked=$((checked + 1))
  if ! grep -qx "$pkg" "$tmp/brought"; then
    echo "FAIL: $f comes from $pkg, which the Depends do not bring in" >&2
    missing=1
  fi
done < "$tmp/files"
[ "$missing" = 0 ] || exit 1
echo "The Depends bring in the packages of all $checked libraries the programs link or load"
