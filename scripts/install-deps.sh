#!/usr/bin/env bash
# Installs, from Debian's packages only, what building and testing the utility needs.
# Idempotent; run as root (or through sudo when available).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsqlite3-dev sqlite3 libsodium-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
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
