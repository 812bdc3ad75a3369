#!/usr/bin/env bash
# Installs the node packages of the interoperability test (tests/interop: the
# DuckDB and Polars readers, versions pinned by its package-lock.json) when
# node and npm are there and the packages are not installed yet. Without node
# the interop test reports itself skipped; nothing here fails the set-up.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/tests/interop"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup-interop: node/npm not found; the interop test will be skipped" >&2
  exit 0
fi
if [[ -d "$dir/node_modules" ]]; then
  exit 0
fi
echo "setup-interop: installing the interop test's node packages (npm ci)"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || {
  echo "setup-interop: npm ci failed; the interop test will be skipped" >&2
  rm -rf "$dir/node_modules"
}
