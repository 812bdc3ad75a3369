# scripts/bench.sh fetch: DataFetcher::fetch_data of a month of minute data of one
# method (水管倾斜, preprocessed, gzip-packed day rows, 16 series) against the same
# fetch done with sqlite3 and pandas (bench/peers/fetch_pandas.py), both on a demo
# database made with make_demo_db --all-minute and both running the same SQL.
# The time shares come from the nested benchmarks: the read is BM_read, splitting
# is BM_fetch - BM_fetch_lines, the look-ups are BM_lookups, and unpacking is the
# rest of BM_fetch_lines (gunzip and "NULLALL", with the small line-form steps:
# upper-case names, ids to text, sorting the day rows).
cmake --build "$build" --target make_demo_db bench_fetch -j1 >/dev/null
db=$(bench_db)
export TESSERA_FETCH_DB="$db"

json="$data/fetch.json"
"$build/bench/bench_fetch" \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
"$build/bench/bench_fetch" --check "$data/fetch_ours.json"
peer=$("$python" "$root/bench/peers/fetch_pandas.py" "$db" "$data/fetch_ours.json")

# Best repetition of one benchmark of the report.
best_of() {
  "$python" -c 'import json,sys; print(round(max(b["items_per_second"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration" and b["run_name"].split("/")[0] == sys.argv[2])))' "$json" "$1"
}
ours=$(best_of BM_fetch)
lines=$(best_of BM_fetch_lines)
read_only=$(best_of BM_read)
lookups=$(best_of BM_lookups)
theirs=$(field samples_per_second "$peer")
echo "fetch: tessera $ours samples/s, peer $theirs samples/s, ratio $(ratio "$ours" "$theirs")"
# Every benchmark counts the same samples, so time per sample is 1 / items per second.
awk -v f="$ours" -v l="$lines" -v r="$read_only" -v k="$lookups" 'BEGIN {
  tf = 1 / f; tl = 1 / l; tr = 1 / r; tk = 1 / k
  rd = 100 * tr / tf; sp = 100 * (tf - tl) / tf; up = 100 * (tl - tr - tk) / tf
  printf "fetch time: database read %.1f%%, unpacking %.1f%%, splitting %.1f%%, look-ups and the rest %.1f%%\n",
    rd, up, sp, 100 - rd - up - sp
}'
echo "fetch check: $(field mismatches "$peer") of $(field compared "$peer") series differ from the peer's"
