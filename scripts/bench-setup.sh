#!/usr/bin/env bash
# What the benchmarks need beyond the build: the peers run with Debian's
# python3, pandas and matplotlib, and geographiclib for the catalogue filter's
# geodesic distances.
set -euo pipefail
exec "$(dirname "$0")/setup.sh" python3 python3-pandas python3-matplotlib python3-geographiclib
