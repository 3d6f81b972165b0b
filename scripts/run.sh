#!/usr/bin/env bash
# Installs what is needed, builds the utility and its tools, makes a demo company database of an
# older version in Data/ and a demo accounts database at the default place (never over an existing
# file), and starts the utility from this folder, so that its file dialog opens on Data/. Without a
# display it stops before the start and says what to run instead.
set -euo pipefail

# This script as typed from where it was started, for the messages at the end.
again=$0
case $again in */*) ;; *) again=./$again ;; esac
if [ -x "$again" ]; then again=$(printf '%q' "$again"); else again="bash $(printf '%q' "$again")"; fi
started_in=$PWD
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${VX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target vx-upgrade vx-schema-dump vx-make-fixture vx-list-steps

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
company="Data/Demo Company.mdb"
make_demo app/demo/company.json "$company"
make_demo tools/fixtures/accounts.json \
  "${XDG_DATA_HOME:-$HOME/.local/share}/Vantorix/vx-upgrade/C/Vx7/Accounts.mdb"

# A path of this folder as seen from where the script was started.
shown() {
  if [ "${1#/}" != "$1" ] || [ "$started_in" = "$PWD" ]; then printf '%q' "$1"; else printf '%q' "$PWD/$1"; fi
}
echo "run.sh: the tools are in $(shown "$build/tools"): vx-schema-dump, vx-make-fixture, vx-list-steps"
echo "run.sh: to see what an upgrade changes, dump the file before and after it:"
echo "run.sh:   $(shown "$build/tools/vx-schema-dump") $(shown "$company") > before.json"
settings=
[ -n "${VX_BUILD_DIR:-}" ] && settings="VX_BUILD_DIR=$(printf '%q' "$VX_BUILD_DIR") "

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: everything is ready, but there is no display here (neither DISPLAY nor" >&2
  echo "run.sh: WAYLAND_DISPLAY is set), so the utility cannot show its windows. Run" >&2
  echo "run.sh:   $settings$again" >&2
  echo "run.sh: from a desktop session to use it." >&2
  if command -v xvfb-run >/dev/null; then
    echo "run.sh: To check only that it starts, on a virtual display that no screen shows:" >&2
    echo "run.sh:   ${settings}xvfb-run -a $again" >&2
  fi
  exit 1
fi

# Whether $DISPLAY is a local Xvfb server: a virtual display that no screen shows.
on_virtual_display() {
  case ${DISPLAY:-} in :*) ;; *) return 1 ;; esac
  local display=${DISPLAY%%.*} cmdline arg first
  for cmdline in /proc/[0-9]*/cmdline; do
    first=1
    while IFS= read -r -d '' arg; do
      if [ "$first" = 1 ]; then
        [ "${arg##*/}" = Xvfb ] || break
        first=0
      elif [ "$arg" = "$display" ]; then
        return 0
      fi
    done 2>/dev/null <"$cmdline" || true
  done
  return 1
}
if on_virtual_display; then
  echo "run.sh: the utility now runs on the virtual display $DISPLAY (Xvfb), which no screen shows:" >&2
  echo "run.sh: its start window is open there, but nobody can see or click it, and nothing more" >&2
  echo "run.sh: will appear here. End it with Ctrl+C. To use it, run $settings$again from a desktop session." >&2
fi

exec "$build/app/vx-upgrade"
