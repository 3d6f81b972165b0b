#!/usr/bin/env bash
# Installs, from Debian's packages only, what building and testing the utility needs.
# Idempotent; run as root (or through sudo when available).
set -euo pipefail
# Each is used: the compiler, CMake and Ninja build; pkg-config finds libsodium; clang-format checks the
# sources (scripts/check-format.sh); the libraries are those that CMakeLists.txt and app/CMakeLists.txt
# find (Qt 6 needs the OpenGL headers); xvfb and xauth give scripts/run.sh its virtual display; the
# fonts draw the windows that the widget tests measure and the screenshots show.
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsqlite3-dev libsodium-dev nlohmann-json3-dev libgtest-dev
  qt6-base-dev libgl1-mesa-dev xvfb xauth fonts-liberation2 fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
