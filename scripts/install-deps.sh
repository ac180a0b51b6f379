#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests and the test tools need.
# Quiet and quick when everything is there already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev
  libvips-dev libvips-tools libxcb1-dev
  libtiff-dev libtiff-tools libjpeg-dev
  libqpdf-dev qpdf
  libexiv2-dev exiv2
  libfreeimage-dev
  libsane-dev sane-utils libsane1
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core libfontconfig-dev
  xvfb openbox xdotool x11-utils imagemagick dbus-daemon
  libimage-exiftool-perl poppler-utils img2pdf tzdata libgs-common
  clang libclang-rt-14-dev
  desktop-file-utils appstream librsvg2-bin dpkg-dev file lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
