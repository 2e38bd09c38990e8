#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need, when any is
# missing, fetches Ruffle (scripts/fetch-ruffle.sh) and the tests' web video
# player (scripts/fetch-test-players.sh), and configures the build
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -v '^#' scripts/packages.txt | sed '/^$/d')
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
# Debian's Node.js comes without npm, which is a package of its own there;
# other builds of Node.js bring it along and conflict with that package.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Without Ruffle the program still builds and runs; its Flash movies then
# show a notice in their place.
scripts/fetch-ruffle.sh || echo "setup: Ruffle could not be fetched; Flash movies will not play" >&2
# The players the end-to-end runs of stream recording use.
scripts/fetch-test-players.sh || echo "setup: the test players could not be fetched; their cases will fail" >&2

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
