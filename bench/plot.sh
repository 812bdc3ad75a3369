# scripts/bench.sh plot: a 7-panel figure of a year of minute values per panel,
# saved as a 300-dpi PNG, against matplotlib (Agg) on the same series.
cmake --build "$build" --target bench_plot -j1 >/dev/null
input="$data/plot_input.f32"
[[ -s "$input" ]] || "$build/bench/bench_plot" --write-input "$input"

json="$data/plot.json"
TESSERA_PLOT_INPUT="$input" TESSERA_PLOT_OUTPUT="$data/plot_tessera.png" "$build/bench/bench_plot" \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
# Best repetition in seconds (the benchmark reports milliseconds).
ours=$("$python" -c 'import json,sys; print(round(min(b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration") / 1000, 3))' "$json")
peer=$("$python" "$root/bench/peers/plot_matplotlib.py" "$input" "$data/plot_peer.png")
theirs=$(field seconds "$peer")
echo "plot: tessera $ours s, peer $theirs s, ratio $(ratio "$theirs" "$ours")"
