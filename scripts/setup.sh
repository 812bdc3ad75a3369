#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, plus any package
# named on the command line. Idempotent: quiet and quick when all is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang-format doxygen
  libgtest-dev libgmock-dev libbenchmark-dev
  libfast-float-dev
  libsqlite3-dev zlib1g-dev libdeflate-dev libpcre2-dev libxxhash-dev
  libgeographiclib-dev
  libsnappy-dev liblz4-dev
  libcairo2-dev libpango1.0-dev fontconfig fonts-noto-cjk fonts-arphic-uming fonts-dejavu-core
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The interoperability test's readers come from npm (pinned by its lock file).
"$(dirname "$0")/setup-interop.sh"
