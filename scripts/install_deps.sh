#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12's packages.
# Idempotent: packages already present are left alone. Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  libgdal-dev gdal-bin libopencv-dev libopencv-contrib-dev libvtk9-dev libvtk9-qt-dev libpcl-dev
  libboost-dev liblapack-dev liblapacke-dev libeigen3-dev qtbase5-dev libqt5opengl5-dev libcgal-dev
  libgeos-dev libproj-dev libtiff-dev libgeotiff-dev libtbb-dev libgtest-dev libbenchmark-dev
  qtwebengine5-dev libqt5svg5-dev libbackward-cpp-dev libdw-dev
  xdg-utils  # xdg-open: the programs open reports and folders with the desktop's program for them
  xvfb xauth libgl1-mesa-dri cmake g++ pkg-config ninja-build
  clang-format  # scripts/format.sh: .ci/run checks the tree against the committed .clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
