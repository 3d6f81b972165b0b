#!/usr/bin/env bash
# Fails, and names the files, where a C++ source or header differs from what clang-format (the version
# that scripts/install-deps.sh installs) makes of it with the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check-format.sh: clang-format is missing; scripts/install-deps.sh installs it" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  # A copy without git: the build folders hold generated sources, which are not ours to format.
  mapfile -d '' files < <(find . -name 'build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
present=()
for file in "${files[@]}"; do
  [ -f "$file" ] && present+=("$file")  # not one deleted but not yet committed
done
[ ${#present[@]} -eq 0 ] && exit 0

# One run for all the files: one for each would take many times as long.
if ! report=$(clang-format --dry-run --Werror "${present[@]}" 2>&1); then
  mapfile -t unformatted < <(
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' <<<"$report" | sort -u)
  if [ ${#unformatted[@]} -eq 0 ]; then
    printf '%s\n' "$report" >&2
    exit 1
  fi
  echo "check-format.sh: these files differ from what $(clang-format --version) makes of them:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "check-format.sh: clang-format -i FILE... formats them" >&2
  exit 1
fi
echo "check-format.sh: ${#present[@]} files as clang-format lays them out"
