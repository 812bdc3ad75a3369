#!/usr/bin/env bash
# The main job: installs what the build needs, builds, makes the demo database
# (demo/ in the checkout) and runs the quickstart on it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
demo="$root/demo"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target quickstart make_demo_db -j2 >/dev/null
# The generator is deterministic: make the database again only when it is missing or the tool changed.
if [[ ! -f "$demo/demo.db" || "$build/tools/make_demo_db" -nt "$demo/demo.db" ]]; then
  "$build/tools/make_demo_db" "$demo"
fi
cd "$demo"
"$build/examples/quickstart" "$@"
