#!/usr/bin/env bash
# Installs what is needed, checks the sources' format, builds, and runs every test, with warnings as
# errors; with --sanitize, also under ASan and UBSan; with --release, also builds (without testing) the
# optimised Release tree that a package or a plain cmake build makes.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
release=0
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=1 ;;
    --release) release=1 ;;
    *) echo "test.sh: unknown option $arg (--sanitize, --release)" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
scripts/check-format.sh
jobs=$(nproc)
configure() {
  local dir=$1 type=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_suite() {
  local dir=$1; shift
  configure "$dir" RelWithDebInfo "$@"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")
}
# The Release tree first, so that the output closes on the tests' summary.
if [ "$release" = 1 ]; then
  configure build-release Release
fi
run_suite build
if [ "$sanitize" = 1 ]; then
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize -DVX_SANITIZE=ON -DVX_BUILD_BENCH=OFF
fi
