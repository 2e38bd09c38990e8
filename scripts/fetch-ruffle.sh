#!/usr/bin/env bash
# Fetches Ruffle, the Flash Player emulator that plays the Flash movies of the
# pages, as the package registry's tarball of one pinned version, kept as
# third_party/downloads/ruffle.tgz (scripts/fetch-npm-package.sh). The build
# unpacks it into the program folder (third_party/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/fetch-npm-package.sh @ruffle-rs/ruffle 0.6.0 \
  sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA== \
  third_party/downloads/ruffle.tgz
