# scripts/bench.sh annual: the annual comparison chart of ten years of hourly
# values (87,600 samples) saved as a 300-dpi PNG, against pandas and matplotlib
# (Agg) drawing the same chart with the same options.
cmake --build "$build" --target bench_annual -j2 >/dev/null
input="$data/annual_input.f32"
[[ -s "$input" ]] || "$build/bench/bench_annual" --write-input "$input"

# Both write below ./figures/ of the working directory.
json="$data/annual.json"
(cd "$data" && TESSERA_ANNUAL_INPUT="$input" TESSERA_ANNUAL_OUTPUT=annual_tessera.png "$build/bench/bench_annual" \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null \
  2>"$data/annual_tessera.log")
# Best repetition in seconds (the benchmark reports milliseconds).
ours=$("$python" -c 'import json,sys; print(round(min(b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration") / 1000, 3))' "$json")
peer=$(cd "$data" && "$python" "$root/bench/peers/annual_matplotlib.py" "$input" annual_peer.png)
theirs=$(field seconds "$peer")
echo "annual: tessera $ours s, peer $theirs s, ratio $(ratio "$theirs" "$ours")"
