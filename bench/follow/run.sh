#!/usr/bin/env bash
# Follows an HLS presentation of SECONDS seconds (two H.264 renditions,
# 1280x720 and 640x360 listed lowest first, AAC audio, MPEG-TS segments of
# 4 s) on a loopback server (tests/e2e/capture-server.py) that waits
# DELAY_MS before each answer and sends each body at RATE bytes a second,
# as a distant server would; then copies the same manifest's best
# rendition with ffmpeg from the same server. The two take turns, RUNS
# times each after a warm-up, and the medians are printed: the follow's
# time from start to built file (and its whole process's, GStreamer's start
# included), ffmpeg's whole process, the follow's time as a share of
# ffmpeg's (pair by pair), and the follow's memory growth.
#
#   [RUNS=5] [DELAY_MS=60] [RATE=3000000] bench/follow/run.sh [BUILD_DIR] [SECONDS] [MEDIA_DIR]
#
# MEDIA_DIR keeps the presentation for the next run (making 10 minutes of it
# takes minutes). RATE=0 and DELAY_MS=0 serve as fast as loopback goes.
set -euo pipefail
BENCH_NAME=follow
source "$(dirname "$0")/../workspace.sh"
seconds=${2:-60}
media=${3:-$work/web}
runs=${RUNS:-5}
mkdir -p "$work/web"
[ -f "$media/hls/master.m3u8" ] || { mkdir -p "$media/hls" && ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25" -f lavfi -i sine=frequency=440 -t "$seconds" \
  -map 0:v -map 1:a -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p \
  -s:v:0 640x360 -b:v:0 800k -s:v:1 1280x720 -b:v:1 3M -c:a aac -b:a 128k \
  -f hls -hls_time 4 -hls_playlist_type vod -master_pl_name master.m3u8 -var_stream_map "v:0,a:0 v:1,a:1" \
  -hls_segment_filename "$media/hls/r%v-%d.ts" "$media/hls/r%v.m3u8"; }
# The server serves only what lies in its folder: linked there, or copied.
[ "$media" = "$work/web" ] || cp -rl "$media/hls" "$work/web/" 2>/dev/null || cp -r "$media/hls" "$work/web/"

start_bench_server --delay-ms "${DELAY_MS:-60}" --rate "${RATE:-3000000}"
echo "server: ${DELAY_MS:-60} ms before each answer, ${RATE:-3000000} bytes/s per connection; $runs runs each, in turn"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
: > "$work/figures"
# Run 0 is a warm-up, not counted: it builds the fresh GStreamer registry.
for run in $(seq 0 "$runs"); do
  rm -rf "$work/follow" "$work/ffmpeg.mp4"
  start=$(now_ms)
  line=$("$build/bench/follow/bench_follow" "$site/hls/master.m3u8" "$work/web/hls/master.m3u8" "$work")
  follow=$(( $(now_ms) - start ))
  echo "run $run: $line"
  took=$(sed -n 's/^follow and build: \([0-9.]*\) s.*/\1/p' <<<"$line")
  growth=$(sed -n 's/.*memory growth \([0-9.]*\) MiB.*/\1/p' <<<"$line")
  # ffmpeg reads every rendition's playlist; the map keeps the best one's streams.
  start=$(now_ms)
  ffmpeg -loglevel error -i "$site/hls/master.m3u8" -map 0:p:1 -c copy -y "$work/ffmpeg.mp4"
  copy=$(( $(now_ms) - start ))
  echo "run $run: ffmpeg -c copy: $copy ms, follow (whole process): $follow ms"
  [ "$run" = 0 ] || echo "$took $copy $growth $follow" >> "$work/figures"
done
python3 - "$work/figures" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
follow = [float(r[0]) for r in rows]
copy = [float(r[1]) / 1000 for r in rows]
growth = [float(r[2]) for r in rows]
process = [float(r[3]) / 1000 for r in rows]
share = [f / c for f, c in zip(follow, copy)]
def figure(name, values, unit):
    print('%-26s median %7.2f%s  (min %.2f, max %.2f)' % (name, statistics.median(values), unit, min(values), max(values)))
figure('follow (fetch and build)', follow, ' s')
figure('follow, whole process', process, ' s')
figure('ffmpeg -c copy', copy, ' s')
figure('follow / ffmpeg', share, '')
figure('follow memory growth', growth, ' MiB')
PY
