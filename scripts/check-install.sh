#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks what a desktop sees:
# the entry and the AppStream data pass their validators, every icon is an
# image of its stated size, and the installed program keeps its work files in
# the user's data folder, not beside itself (although that folder is writable).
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

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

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
echo "installed files valid; work folder in the user's data folder"
