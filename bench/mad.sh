# scripts/bench.sh mad: filter_with_fast_mad against pandas on a year of minute data.
cmake --build "$build" --target bench_mad -j2 >/dev/null
input="$data/mad_input.txt"
[[ -s "$input" ]] || "$build/bench/bench_mad" --write-input "$input"

json="$data/mad.json"
TESSERA_MAD_INPUT="$input" "$build/bench/bench_mad" \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
ours=$(best_items_per_second "$json")
"$build/bench/bench_mad" --filter "$input" "$data/mad_ours.txt"
peer=$("$python" "$root/bench/peers/mad_pandas.py" "$input" "$data/mad_ours.txt")

theirs=$(field samples_per_second "$peer")
echo "mad: tessera $ours samples/s, peer $theirs samples/s, ratio $(ratio "$ours" "$theirs")"
echo "mad check: peer's filtered slice vs ours, $(field mismatches "$peer") of $(field compared "$peer") samples differ"
