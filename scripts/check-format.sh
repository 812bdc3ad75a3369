#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format (the repository's
# .clang-format) makes of it, and lists those files.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat them in place
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [[ -d .git || -f .git ]]; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.hpp')
else
  mapfile -d '' files < <(find include src tests bench examples tools apps python -name node_modules -prune -o \
    \( -name '*.cpp' -o -name '*.hpp' \) -print0 2>/dev/null)
fi

if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if ((${#bad[@]})); then
  echo "check-format: not formatted (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
