#!/usr/bin/env bash
# Runs a headline benchmark and its peer on the same input and prints
#   NAME: tessera <figure>, peer <figure>, ratio <R>
# Usage: scripts/bench.sh NAME, where bench/NAME.sh holds the recipe.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
data="$build/bench-data"
python=/usr/bin/python3  # Debian's, where python3-pandas lives

names() { for f in "$root"/bench/*.sh; do basename "$f" .sh; done | paste -sd' '; }
usage() { echo "usage: $0 NAME   (one of: $(names))" >&2; exit 2; }
[[ $# -eq 1 && -f "$root/bench/$1.sh" ]] || usage

"$root/scripts/bench-setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSERA_BUILD_BENCH=ON \
  -DTESSERA_BUILD_TESTS=OFF -DTESSERA_BUILD_EXAMPLES=OFF >/dev/null
mkdir -p "$data"

# Helpers for the recipes.
# Value of key=value in a line of text.
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
# Best repetition of a Google Benchmark JSON report, as peers report their best run.
best_items_per_second() {
  "$python" -c 'import json,sys; print(round(max(b["items_per_second"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration")))' "$1"
}

# The bench database (make_demo_db --all-minute, a month of minute data for every
# series), made again only when it is missing or the generator changed; prints its path.
bench_db() {
  local dir="$data/fetch-db"
  if [[ ! -s "$dir/demo.db" || "$build/tools/make_demo_db" -nt "$dir/demo.db" ]]; then
    "$build/tools/make_demo_db" "$dir" --all-minute >/dev/null
  fi
  echo "$dir/demo.db"
}

# shellcheck source=/dev/null
source "$root/bench/$1.sh"
