#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and runs
# each (or the one named) for SECONDS on a copy of its seed corpus.
#   scripts/fuzz.sh                 every target, 30 s each
#   scripts/fuzz.sh url 600         one target (fuzz_url) for ten minutes
# Exits non-zero when a target reports (crash, sanitizer, broken invariant,
# memory or time limit); the input that did it is left in build-fuzz/artifacts/.
# ccache is used when it is on PATH.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
only="${1:-}"
seconds="${2:-30}"
# Inputs stay small and memory bounded, so a slow or greedy input is a report too.
max_len=4096
rss_limit_mb=2048
timeout_s=30

extra=()
if command -v ccache >/dev/null; then extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# libFuzzer and the sanitizer runtimes are only recommended by clang, not pulled in.
"$root/scripts/setup.sh" clang libclang-rt-dev
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTESSERA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DTESSERA_BUILD_TESTS=OFF -DTESSERA_BUILD_BENCH=OFF -DTESSERA_BUILD_EXAMPLES=OFF -DTESSERA_BUILD_TOOLS=OFF \
  "${extra[@]}" >/dev/null

targets=()
for dir in "$root"/tests/fuzz/corpus/*/; do
  name="$(basename "$dir")"
  if [[ -z "$only" || "$only" == "$name" ]]; then targets+=("$name"); fi
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no target named '$only' (see tests/fuzz/corpus/)" >&2
  exit 2
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TESSERA_THREADS=1
mkdir -p "$build/artifacts" "$build/logs"
failed=()
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$root/tests/fuzz/corpus/$name"/* "$work"/
  log="$build/logs/$name.log"
  status=0
  "$build/tests/fuzz/fuzz_$name" "$work" -max_total_time="$seconds" -max_len="$max_len" \
    -rss_limit_mb="$rss_limit_mb" -timeout="$timeout_s" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if ((status == 0)); then
    echo "fuzz: $name ok, ${runs:-?} inputs in ${seconds} s"
  else
    echo "fuzz: $name FAILED (exit $status), see $log"
    grep -E "ERROR|invariant broken|Test unit written" "$log" | head -n 5 | sed 's/^/  /'
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: reports from ${failed[*]}" >&2
  exit 1
fi
