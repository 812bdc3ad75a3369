#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the tests.
#   scripts/test.sh             RelWithDebInfo build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
extra=()
case "${1:-}" in
  "") ;;
  --sanitize)
    build="$root/build-sanitize"
    extra=(-DTESSERA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
cmake -S "$root" -B "$build" "${extra[@]}" >/dev/null
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure -j2
