#!/usr/bin/env bash
# Runs a headline benchmark and its peer on the same input and prints
#   NAME: tessera <N> samples/s, peer <M> samples/s, ratio <R>
# Usage: scripts/bench.sh split_lines
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
data="$build/bench-data"
python=/usr/bin/python3  # Debian's, where python3-pandas lives

usage() { echo "usage: $0 split_lines" >&2; exit 2; }
[[ $# -eq 1 ]] || usage

"$root/scripts/bench-setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSERA_BUILD_BENCH=ON \
  -DTESSERA_BUILD_TESTS=OFF -DTESSERA_BUILD_EXAMPLES=OFF >/dev/null
mkdir -p "$data"

# Value of key=value in a line of text.
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }

case "$1" in
  split_lines)
    cmake --build "$build" --target bench_split_lines -j2 >/dev/null
    input="$data/split_lines_input.tsv"
    [[ -s "$input" ]] || "$build/bench/bench_split_lines" --write-input "$input"

    json="$data/split_lines.json"
    TESSERA_SPLIT_INPUT="$input" "$build/bench/bench_split_lines" \
      --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
    # Best repetition, as the peer reports its best run.
    ours=$("$python" -c 'import json,sys; print(round(max(b["items_per_second"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration")))' "$json")
    mem=$("$build/bench/bench_split_lines" --memory "$input")
    peer=$("$python" "$root/bench/peers/split_lines_pandas.py" "$input")

    samples=$(field samples "$mem")
    theirs=$(field samples_per_second "$peer")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.1f", a / b }')
    echo "split_lines: tessera $ours samples/s, peer $theirs samples/s, ratio $ratio"
    echo "split_lines memory ($samples samples): table $(awk -v t="$(field table_bytes "$mem")" -v n="$samples" 'BEGIN { printf "%.1f", t / n }') bytes/sample;" \
      "peak RSS tessera $(mib "$(field peak_bytes "$mem")") (input loaded: $(mib "$(field before_bytes "$mem")"))," \
      "peer $(mib "$(field peak_bytes "$peer")") (input loaded: $(mib "$(field before_bytes "$peer")"))"
    ;;
  *) usage ;;
esac
