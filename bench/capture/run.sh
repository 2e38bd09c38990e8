#!/usr/bin/env bash
# Runs bench_capture against a loopback server (tests/e2e/capture-server.py):
# a page with 200 small parts (images and scripts), loaded RUNS times with
# and without the capture, then a video of VIDEO_MIB MiB named by a page's
# <embed>, caught whole.
#
#   bench/capture/run.sh [BUILD_DIR] [RUNS] [VIDEO_MIB]
set -euo pipefail
BENCH_NAME=capture
source "$(dirname "$0")/../workspace.sh"
runs=${2:-5}
video_mib=${3:-1024}

{
  echo '<html><body>'
  for i in $(seq 100); do
    printf '<img src="part%d.png"><script src="part%d.js"></script>\n' "$i" "$i"
  done
  echo '</body></html>'
} >"$work/web/page200.htm"
convert -size 24x24 xc:'#336699' "$work/web/part.png"
for i in $(seq 100); do
  cp "$work/web/part.png" "$work/web/part$i.png"
  printf 'window.part%d = "%s";\n' "$i" "$(head -c 600 /dev/zero | tr '\0' x)" >"$work/web/part$i.js"
done
echo '<html><body><embed src="big.flv" width="10" height="10"></body></html>' >"$work/web/video.htm"
head -c $((video_mib * 1024 * 1024)) /dev/urandom >"$work/web/big.flv"

start_bench_server

"$source_dir/tests/e2e/with-xvfb.sh" "$build/bench/capture/bench_capture" pages "$site/page200.htm" "$runs"
rm -rf "$work/cache/Content.IE5" && mkdir "$work/cache/Content.IE5"
"$source_dir/tests/e2e/with-xvfb.sh" "$build/bench/capture/bench_capture" video "$site/video.htm" "$site/big.flv"
