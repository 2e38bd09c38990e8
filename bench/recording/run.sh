#!/usr/bin/env bash
# Runs bench_recording against a loopback server (tests/e2e/capture-server.py):
# an hls.js page playing a 20-second stream, loaded RUNS times with and
# without the recording, then RUNS times with the recording alone and with
# the recording and the following of its manifest; then a page that appends
# a generated stream of BIG_MIB MiB (one fragment of noise video appended
# again and again, each time later in the timeline, the played part removed,
# one every tenth of a second), recorded and committed. BIG_MIB 0 leaves
# that last part out.
#
#   bench/recording/run.sh [BUILD_DIR] [RUNS] [BIG_MIB]
set -euo pipefail
BENCH_NAME=recording
source "$(dirname "$0")/../workspace.sh"
runs=${2:-5}
big_mib=${3:-1024}
mkdir -p "$work/web/hls"

"$source_dir/scripts/fetch-test-players.sh"
tar -xzf "$source_dir/third_party/downloads/hls.js.tgz" -O package/dist/hls.min.js >"$work/web/hls.min.js"
ffmpeg -loglevel error -f lavfi -i smptebars=size=640x360:rate=25 -f lavfi -i sine=frequency=440 -t 20 \
  -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -f hls -hls_time 2 -hls_playlist_type vod \
  -hls_segment_filename "$work/web/hls/seg%d.ts" "$work/web/hls/index.m3u8"
cat >"$work/web/playback.htm" <<'PAGE'
<html><head><title>bench</title><script src="hls.min.js"></script></head><body>
<video id="v" muted autoplay></video>
<script>
const video = document.getElementById('v');
const hls = new Hls();
hls.loadSource('hls/index.m3u8');
hls.attachMedia(video);
video.addEventListener('timeupdate', () => { if (video.currentTime > 1) document.title = 'playing'; });
</script></body></html>
PAGE

start_bench_server

bench() { "$source_dir/tests/e2e/with-xvfb.sh" "$build/bench/recording/bench_recording" "$@"; }
bench playback "$site/playback.htm" "$runs"
# A page address of its own, so its recordings meet none of the first comparison's.
bench following "$site/playback.htm?following" "$runs"
[ "$big_mib" -gt 0 ] || exit 0

# Two seconds of noise at a high rate: an init segment and one fragment,
# which the page appends again and again.
ffmpeg -loglevel error -f lavfi -i "nullsrc=size=1280x720:rate=25,geq=random(1)*255:128:128" -t 2 \
  -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -b:v 16M \
  -movflags frag_keyframe+empty_moov+default_base_moof -f mp4 "$work/web/noise.mp4"
cat >"$work/web/big.htm" <<PAGE
<html><head><title>bench</title></head><body><video id="v" muted></video>
<script>
const total = $big_mib * 1048576;
const video = document.getElementById('v');
const source = new MediaSource();
video.src = URL.createObjectURL(source);
function box(bytes, type) {
  for (let at = 0; at + 8 <= bytes.length;) {
    const size = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
    if (String.fromCharCode(...bytes.subarray(at + 4, at + 8)) === type) return at;
    at += size;
  }
  return -1;
}
source.addEventListener('sourceopen', async () => {
  try {
    const bytes = new Uint8Array(await (await fetch('noise.mp4')).arrayBuffer());
    const media = bytes.subarray(box(bytes, 'moof'));
    const buffer = source.addSourceBuffer('video/mp4; codecs="avc1.42c01f"');
    buffer.mode = 'sequence';
    const done = () => new Promise((resolve) => buffer.addEventListener('updateend', resolve, {once: true}));
    buffer.appendBuffer(bytes.subarray(0, box(bytes, 'moof')));
    await done();
    for (let sent = 0; sent < total; sent += media.length) {
      buffer.appendBuffer(media);
      await done();
      // A player appends as it plays; this one still runs far ahead.
      await new Promise((resolve) => setTimeout(resolve, 100));
      const end = buffer.buffered.length ? buffer.buffered.end(0) : 0;
      if (end > 20) { buffer.remove(0, end - 10); await done(); }
    }
    document.title = 'appended';
  } catch (error) {
    document.title = 'failed';
  }
});
</script></body></html>
PAGE
bench big "$site/big.htm"
