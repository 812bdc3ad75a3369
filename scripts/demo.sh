#!/usr/bin/env bash
# The main job: installs what the build needs, builds, and runs the quickstart.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target quickstart -j2 >/dev/null
"$build/examples/quickstart"
