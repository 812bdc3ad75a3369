# scripts/bench.sh plot_by_items: TSPlotter::plot_by_items with the demo
# catalogue, the mean and ±2σ lines and 300-dpi PNGs, against the same steps
# done with pandas and matplotlib (bench/peers/plot_by_items_matplotlib.py) on
# the same data and catalogue, both timed whole from the table in memory to the
# files, best of three:
#   plot_by_items         the month of minute data of the 16 series of 水管倾斜
#                         that the fetch bench fetches, from its database
#   plot_by_items (year)  seven series of a year of minute values (the plot
#                         bench's input) under seven stations of that database
# The second line of each is processor time, which shows the work when other
# jobs share the machine, and its shares: saving is the bench's saving of the
# same figures again (the peer's is its time in savefig), earthquakes the
# difference to the run without catalogue (the peer's is its time reading,
# filtering and drawing them). The figures stay in plot_by_items/tessera/figures
# and plot_by_items/peer/figures of the bench data folder.
cmake --build "$build" --target make_demo_db bench_plot bench_plot_by_items -j1 >/dev/null
db=$(bench_db)
year_input="$data/plot_input.f32"
[[ -s "$year_input" ]] || "$build/bench/bench_plot" --write-input "$year_input"
export TESSERA_FETCH_DB="$db" TESSERA_PLOT_INPUT="$year_input"

work="$data/plot_by_items"
rm -rf "$work/tessera" "$work/peer"
mkdir -p "$work/tessera"
"$build/bench/bench_plot_by_items" --write-input "$work/input" 2>"$work/input.log"
json="$work/plot_by_items.json"
# The plotter writes into ./figures and logs every figure; the log is kept aside.
(cd "$work/tessera" && "$build/bench/bench_plot_by_items" --benchmark_repetitions=3 --benchmark_format=json \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$work/tessera.log")
peer=$("$python" "$root/bench/peers/plot_by_items_matplotlib.py" "$work/input" "$(dirname "$db")/demo_catalogue.txt" \
  "$year_input" "$work/peer")

# Best repetition of one benchmark of the report in seconds (it reports milliseconds),
# of wall time (real_time) or of processor time (cpu_time).
best() {
  "$python" -c 'import json,sys; print(round(min(b[sys.argv[3]] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration" and b["run_name"].split("/")[0] == sys.argv[2]) / 1000, 3))' "$json" "$1" "$2"
}
# Shares of processor time: of all, saving, earthquakes.
shares() {
  awk -v t="$1" -v s="$2" -v q="$3" 'BEGIN { printf "saving %.0f%%, earthquakes %.0f%%, the rest %.0f%%", 100 * s / t, 100 * q / t, 100 * (t - s - q) / t }'
}
for job in month year; do
  name="plot_by_items"
  [[ $job == year ]] && name="plot_by_items (year)"
  ours=$(best "BM_$job" real_time)
  theirs=$(field "${job}_seconds" "$peer")
  echo "$name: tessera $ours s, peer $theirs s, ratio $(ratio "$theirs" "$ours")"
  cpu=$(best "BM_$job" cpu_time)
  quakes=$(awk -v a="$cpu" -v b="$(best "BM_${job}_no_catalogue" cpu_time)" 'BEGIN { print a - b }')
  ours_parts=$(shares "$cpu" "$(best "BM_${job}_saving" cpu_time)" "$quakes")
  peer_cpu=$(field "${job}_cpu" "$peer")
  peer_parts=$(shares "$peer_cpu" "$(field "${job}_saving" "$peer")" "$(field "${job}_earthquakes" "$peer")")
  echo "$name processor time: tessera $cpu s ($ours_parts), peer $peer_cpu s ($peer_parts)," \
    "ratio $(ratio "$peer_cpu" "$cpu")"
done
