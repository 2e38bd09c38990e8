#!/usr/bin/env bash
# Follows an HLS presentation of SECONDS seconds (two H.264 renditions,
# 1280x720 and 640x360 listed lowest first, AAC audio, MPEG-TS segments of
# 4 s) on a loopback server (tests/e2e/capture-server.py) and prints the
# time, size and memory growth; then the time ffmpeg takes to copy the same
# manifest into one file, for the ratio.
#
#   bench/follow/run.sh [BUILD_DIR] [SECONDS] [MEDIA_DIR]
#
# MEDIA_DIR keeps the presentation for the next run (making 10 minutes of it
# takes minutes).
set -euo pipefail
BENCH_NAME=follow
source "$(dirname "$0")/../workspace.sh"
seconds=${2:-60}
media=${3:-$work/web}
mkdir -p "$work/web"
[ -f "$media/hls/master.m3u8" ] || { mkdir -p "$media/hls" && ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25" -f lavfi -i sine=frequency=440 -t "$seconds" \
  -map 0:v -map 1:a -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p \
  -s:v:0 640x360 -b:v:0 800k -s:v:1 1280x720 -b:v:1 3M -c:a aac -b:a 128k \
  -f hls -hls_time 4 -hls_playlist_type vod -master_pl_name master.m3u8 -var_stream_map "v:0,a:0 v:1,a:1" \
  -hls_segment_filename "$media/hls/r%v-%d.ts" "$media/hls/r%v.m3u8"; }
# The server serves only what lies in its folder: linked there, or copied.
[ "$media" = "$work/web" ] || cp -rl "$media/hls" "$work/web/" 2>/dev/null || cp -r "$media/hls" "$work/web/"

start_bench_server

TIMEFORMAT="bench_follow cpu: %U s user, %S s system"
time "$build/bench/follow/bench_follow" "$site/hls/master.m3u8" "$work/web/hls/master.m3u8" "$work"
# ffmpeg reads every rendition's playlist; the map keeps the best one's streams.
start=$(date +%s%N)
ffmpeg -loglevel error -i "$site/hls/master.m3u8" -map 0:p:1 -c copy -y "$work/ffmpeg.mp4"
echo "ffmpeg -c copy: $(( ($(date +%s%N) - start) / 1000000 )) ms"
