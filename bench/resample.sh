# scripts/bench.sh resample: resample_timeseries_data against pandas groupby + resample,
# 100 series of a month of minute data into daily means (both sides build the same input).
# The check compares those daily means and the 7-minute and 30-second means of series
# that start off midnight with the peer's, so that a wrong bin origin fails it.
cmake --build "$build" --target bench_resample -j2 >/dev/null

json="$data/resample.json"
"$build/bench/bench_resample" \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
ours=$(best_items_per_second "$json")
"$build/bench/bench_resample" --check "$data/resample_ours.txt"
peer=$("$python" "$root/bench/peers/resample_pandas.py" "$data/resample_ours.txt")

theirs=$(field samples_per_second "$peer")
echo "resample: tessera $ours samples/s, peer $theirs samples/s, ratio $(ratio "$ours" "$theirs")"
echo "resample check: $(field mismatches "$peer") of $(field compared "$peer") means (D, 7min, 30s) differ from the peer's"
