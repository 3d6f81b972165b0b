#!/usr/bin/env bash
# Installs what is needed, builds the utility, makes a demo company database of an older version
# in Data/ and a demo accounts database at the default place (never over an existing file), and
# starts the utility from this folder, so that its file dialog opens on Data/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run.sh: the utility is a desktop program; start this from a desktop session," >&2
  echo "run.sh: or under a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

scripts/install-deps.sh
build=${VX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target vx-upgrade vx-make-fixture

# The demo files have no database password, so they open with whatever password is set.
make_demo() {
  local description=$1 file=$2
  if [ -e "$file" ]; then
    echo "run.sh: keeping $file"
    return
  fi
  mkdir -p "$(dirname "$file")"
  "$build/tools/vx-make-fixture" "$description" "$file"
  echo "run.sh: made $file"
}
make_demo app/demo/company.json "Data/Demo Company.mdb"
make_demo tools/fixtures/accounts.json \
  "${XDG_DATA_HOME:-$HOME/.local/share}/Vantorix/vx-upgrade/C/Vx7/Accounts.mdb"

exec "$build/app/vx-upgrade"
