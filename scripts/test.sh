#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the tests.
#   scripts/test.sh             RelWithDebInfo build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
#   scripts/test.sh --clang     the same as the first, compiled by clang, in build-clang/
# ccache is used when it is on PATH.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
extra=()
packages=()
case "${1:-}" in
  "") ;;
  --sanitize)
    build="$root/build-sanitize"
    extra=(-DTESSERA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --clang)
    build="$root/build-clang"
    packages=(clang)
    extra=(-DCMAKE_CXX_COMPILER=clang++)
    ;;
  *) echo "usage: $0 [--sanitize | --clang]" >&2; exit 2 ;;
esac
if command -v ccache >/dev/null; then extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

"$root/scripts/setup.sh" "${packages[@]}"
"$root/scripts/check-format.sh"
cmake -S "$root" -B "$build" "${extra[@]}" >/dev/null
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure -j2
