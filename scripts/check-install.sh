#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks what a desktop sees:
# the entry and the AppStream data pass their validators, every icon is an
# image of its stated size, and the installed program keeps its work files in
# the user's data folder, not beside itself (although that folder is writable).
# Then uninstalls it, after a package build's rewrite of CMake's manifest, and
# checks that exactly the installed files and the folders made for them went.
#   check-install.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
tmp=$(mktemp -d)
pid=""
cleanup() {
  local rc=$?
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$tmp/usr
record=$tmp/install-record.txt
# A prefix in use already: its folders and files are not the install's to remove.
mkdir -p "$prefix/share/applications"
echo "[Desktop Entry]" > "$prefix/share/applications/other.desktop"
before=$(cd "$tmp" && find usr | sort)
bash "$root/scripts/install.sh" "$build" "$prefix" "$record" >/dev/null
for exe in "$prefix/bin/zeraduvir" "$prefix"/libexec/zeraduvir/*; do
  file "$exe" | grep -q ', stripped' || fail "not stripped: $exe"
done

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "AppStream metadata"

# The entry's icon name and the metadata's launchable must find the installed files.
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$id" ] || fail "desktop entry names icon '$icon'"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
hicolor=$prefix/share/icons/hicolor
rsvg-convert -w 64 "$hicolor/scalable/apps/$id.svg" -o "$tmp/svg.png" || fail "scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  got=$(identify -format '%m %wx%h' "$hicolor/${size}x${size}/apps/$id.png") || fail "icon ${size}"
  [ "$got" = "PNG ${size}x${size}" ] || fail "icon ${size}x${size} is $got"
done

# The players that packages carry sit where the installed program looks for them.
for kind in saver slide simple watery fallingtext clock; do
  [ -x "$prefix/libexec/zeraduvir/zeraduvir-player-$kind" ] || fail "player $kind not installed"
done

# Start the installed program as a user with a fresh home; it decides its
# program folder at start-up and creates the work folder there.
home=$tmp/home
mkdir -p "$home" "$tmp/run"
chmod 700 "$tmp/run"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$tmp/run \
  QT_QPA_PLATFORM=offscreen "$prefix/bin/zeraduvir" >"$tmp/log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  [ -d "$home/data/zeraduvir/temp" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/log" >&2; fail "the installed program ended at start-up"; }
  sleep 0.1
done
[ -d "$home/data/zeraduvir/temp" ] || fail "no work folder in the user's data folder"
extra=$(ls -A "$prefix/bin" | grep -v '^zeraduvir$' || true)
[ -z "$extra" ] || fail "the installed program wrote beside itself: $extra"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

# What a package build leaves: CMake's manifest naming the package's paths
# (here decoys outside the prefix). Uninstalling must not go by it, and must
# not follow a record line that leads out of the prefix either.
system=$tmp/system
mkdir -p "$system/usr/bin"
echo decoy > "$system/usr/bin/zeraduvir"
printf '%s\n' "$system/usr/bin/zeraduvir" > "$build/install_manifest.txt"
printf 'file\t%s\n' "$system/usr/bin/zeraduvir" "$prefix/../system/usr/bin/zeraduvir" >> "$record"
bash "$root/scripts/uninstall.sh" "$record" >/dev/null 2>&1 || fail "uninstall"
[ -f "$system/usr/bin/zeraduvir" ] || fail "uninstall removed a file outside the prefix"
after=$(cd "$tmp" && find usr | sort)
[ "$after" = "$before" ] || fail "uninstall left or took: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
[ ! -e "$record" ] || fail "the install record outlived the uninstall"
echo "installed files valid; work folder in the user's data folder; uninstall removed exactly the install"
