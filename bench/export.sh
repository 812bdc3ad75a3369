# scripts/bench.sh export: a month of minute data for 100 points (4.32 million
# sample-form rows) converted and written as Parquet (Snappy), against DuckDB
# writing the same rows to Parquet with Snappy (bench/peers/export_duckdb.mjs,
# run with node and the packages of tests/interop). Both report their best of three.
cmake --build "$build" --target bench_export -j2 >/dev/null
"$root/scripts/setup-interop.sh"
if ! command -v node >/dev/null || [[ ! -d "$root/tests/interop/node_modules/@duckdb/node-api" ]]; then
  echo "export: the peer needs node and the packages of tests/interop (scripts/setup-interop.sh)" >&2
  exit 1
fi

input="$data/export_input.csv"
[[ -s "$input" ]] || "$build/bench/bench_export" --write-input "$input"

parquet=$("$build/bench/bench_export" --rate parquet "$data")
feather=$("$build/bench/bench_export" --rate feather "$data")
peer=$(node "$root/bench/peers/export_duckdb.mjs" "$input" "$data" 3)

ours=$(field rows_per_second "$parquet")
theirs=$(field rows_per_second "$peer")
echo "export: tessera $ours rows/s, peer $theirs rows/s, ratio $(ratio "$ours" "$theirs")"
echo "export files ($(field rows "$parquet") rows): parquet $(mib "$(field file_bytes "$parquet")")" \
  "(peer $(mib "$(field file_bytes "$peer")"), $(field threads "$peer") DuckDB threads);" \
  "feather $(mib "$(field file_bytes "$feather")") at $(field rows_per_second "$feather") rows/s"
