#!/usr/bin/env bash
# Fills a container to the format's limit, then times the whole scan over it
# and msiecfexport reading the same container, in one run.
#   bench/scan-beside-msiecfexport.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/container/make_full_container" "$work/Content.IE5"
"$build/bench/scan/bench_scan" "$work/Content.IE5" --library "$build/tavikon/libwininet.so" --runs 21
"$build/bench/container/bench_msiecfexport" "$work/Content.IE5/index.dat" 7
