# scripts/bench.sh split_lines: split_lines against pandas on the same line rows.
cmake --build "$build" --target bench_split_lines -j2 >/dev/null
input="$data/split_lines_input.tsv"
[[ -s "$input" ]] || "$build/bench/bench_split_lines" --write-input "$input"

json="$data/split_lines.json"
TESSERA_SPLIT_INPUT="$input" "$build/bench/bench_split_lines" \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
ours=$(best_items_per_second "$json")
mem=$("$build/bench/bench_split_lines" --memory "$input")
peer=$("$python" "$root/bench/peers/split_lines_pandas.py" "$input")

samples=$(field samples "$mem")
theirs=$(field samples_per_second "$peer")
echo "split_lines: tessera $ours samples/s, peer $theirs samples/s, ratio $(ratio "$ours" "$theirs")"
echo "split_lines memory ($samples samples): table $(awk -v t="$(field table_bytes "$mem")" -v n="$samples" 'BEGIN { printf "%.1f", t / n }') bytes/sample;" \
  "peak RSS tessera $(mib "$(field peak_bytes "$mem")") (input loaded: $(mib "$(field before_bytes "$mem")"))," \
  "peer $(mib "$(field peak_bytes "$peer")") (input loaded: $(mib "$(field before_bytes "$peer")"))"
