#!/usr/bin/env bash
# ctest driver of the interoperability test: writes the samples with the C++
# program, then reads them back with the node readers. Exits 77 (reported by
# ctest as skipped) when node or the installed node packages are missing.
# Usage: run.sh WRITE_SAMPLES_BINARY OUTPUT_DIRECTORY
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
writer="$1"
out="$2"

if ! command -v node >/dev/null; then
  echo "SKIPPED: node is not installed" >&2
  exit 77
fi
if [[ ! -d "$here/node_modules/@duckdb/node-api" || ! -d "$here/node_modules/nodejs-polars" ]]; then
  echo "SKIPPED: node packages missing; run scripts/setup-interop.sh (npm ci in tests/interop)" >&2
  exit 77
fi

rm -rf "$out"
mkdir -p "$out"
# The writer logs; keep its app.log out of the real home.
mkdir -p "$out/home"
HOME="$out/home" "$writer" "$out"
node "$here/check.mjs" "$out"
