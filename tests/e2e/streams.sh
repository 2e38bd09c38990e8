#!/usr/bin/env bash
# End-to-end runs of the streams pages play through Media Source Extensions,
# with pages from a loopback server of the test's own (capture-server.py)
# and media that ffmpeg makes for the run:
#   streamhls    hls.js plays MPEG-TS segments (an audio and a video
#                SourceBuffer) to the end; one MP4 named after the page's
#                title is kept, no segment is
#   streamwebm   a plain page appends WebM video and audio to two
#                SourceBuffers, over HTTPS, and ends the stream
#   streamleave  hls.js plays a 20-second stream served slowly; refresh once
#                the page holds its first segment waits for what was played
#                to be kept, and the list of all files names it, and its
#                preview plays it
#   streamhostile  a page that speaks to the recording scheme itself: forged
#                tokens, oversized, cut-short and malformed appends, 40 MiB
#                of noise, a hundred tokens; the program runs on, refuses
#                what is not the page's, keeps nothing of the noise and
#                leaves no file behind
#   streamclose  the same, but the window is closed then: the program ends
#                within seconds, with what was played kept
#   streamfmp4   hls.js plays fragmented MP4 segments (one SourceBuffer),
#                every frame is kept
#   streamseek   hls.js plays 20 seconds; the page seeks from 2 s to 12 s
#   streamswitch hls.js switches to a smaller picture (a new init segment)
#                after 2 seconds
#   streamcsp    the same page under "connect-src 'self'", which refuses the
#                program's scheme: the bytes come as script messages
#   streamreopen a page appends half its WebM stream, ends it, then appends
#                the rest (as after a seek back from the end): all of it is
#                recorded
#   streamforge  a frame of another origin sends a stream itself, saying it
#                is the page's: it is filed under the frame's own address
#   streamlockrefresh  as streamleave, while another process holds the
#                cache's lock: the refresh lists what is there after ten
#                seconds; the recording, kept once the lock is free, is
#                listed by a later refresh
#   streamlockclose  as streamclose, the cache's lock held: the program ends
#                within three seconds of the window closing, leaving nothing
#                behind
#   streamdash   Shaka Player plays DASH whose init segments and segments are
#                named ".mp4" (an audio and a video SourceBuffer): the list
#                of all files shows the recording and none of the pieces
#   streamtwice  a page that plays from two MediaSources one after the other
#                (two players), at different times of the video: both are kept
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_video_places

# The video and tone of the streams: $1 seconds of colour bars and a tone.
media_inputs() {
  echo -f lavfi -t "$1" -i "smptebars=size=320x240:rate=25" -f lavfi -t "$1" -i "sine=frequency=440:sample_rate=48000"
}

# Writes the page that plays the stream: $1 goes into its head, $2 is
# "autoplay" or empty, $3 is its script, run once the muted 320x240 video
# ("video") is there and tells the server when it has ended.
write_stream_page() {
  cat >"$work/web/forum.htm" <<PAGE
<html><head><meta charset="utf-8"><title>$title</title>$1</head>
<body style="margin:0;background:#808000"><video id="v" muted ${2:+$2 }width="320" height="240"></video>
<script>
const video = document.getElementById('v');
video.addEventListener('ended', () => fetch('ended'));
$3
</script></body></html>
PAGE
}

# An HLS stream of $1 seconds and a page that plays it with hls.js. $2 is
# "ts" (MPEG-TS segments), "fmp4" (fragmented MP4) or "levels" (TS in two
# sizes, a master playlist over them); $3 is more of the page's script.
make_hls_site() {
  local kind=${2:-ts} video=(-vf noise=alls=20:allf=t -map 0:v) audio=(-map 1:a) format=()
  local playlist="$work/web/hls/index.m3u8" segments="$work/web/hls/seg%d.ts" source=hls/index.m3u8
  mkdir -p "$work/web/hls"
  tar -xzf "$source_dir/third_party/downloads/hls.js.tgz" -O package/dist/hls.min.js >"$work/web/hls.min.js" ||
    fail "no hls.js (scripts/fetch-test-players.sh)"
  case "$kind" in
    fmp4) format=(-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4)
          segments="$work/web/hls/seg%d.m4s" ;;
    levels)
      video=(-filter_complex "[0:v]noise=alls=20:allf=t,split=2[a][b];[b]scale=160:120[small]" -map "[a]" -map "[small]")
      audio=(-map 1:a -map 1:a)
      format=(-var_stream_map "v:0,a:0 v:1,a:1" -master_pl_name master.m3u8)
      playlist="$work/web/hls/%v/index.m3u8" segments="$work/web/hls/%v/seg%d.ts" source=hls/master.m3u8 ;;
  esac
  # shellcheck disable=SC2046
  ffmpeg -loglevel error $(media_inputs "$1") "${video[@]}" "${audio[@]}" -c:v libx264 -preset ultrafast -g 25 \
    -b:v 600k -maxrate 600k -bufsize 600k -pix_fmt yuv420p -c:a aac -b:a 64k -f hls -hls_time 2 \
    -hls_playlist_type vod "${format[@]}" -hls_segment_filename "$segments" "$playlist" ||
    fail "ffmpeg made no HLS stream"
  write_stream_page '<script src="hls.min.js"></script>' autoplay "$(cat <<SCRIPT
const hls = new Hls();
hls.loadSource('$source');
hls.attachMedia(video);
// Tells the server once the page holds its first segment in both tracks:
// the element's buffered time is what every SourceBuffer holds.
const holding = setInterval(() => {
  const held = video.buffered;
  if (!held.length || held.end(held.length - 1) - held.start(0) < 1.5) return;
  clearInterval(holding);
  fetch('/holding');
}, 100);
${3:-}
SCRIPT
)"
}

# Two WebM files, video (VP9) and audio (Opus), that the page fetches and
# appends in pieces, then ends the stream (play); $2 goes into the page's
# head, $3 is the page's script instead of playing from the start once the
# stream is ended. play(offset, parts) opens a MediaSource, feeds both files
# with that timestampOffset in `parts` parts each closed by endOfStream (a
# page appends again after it when the user seeks back from the end).
make_webm_site() {
  # shellcheck disable=SC2046
  ffmpeg -loglevel error $(media_inputs "$1") -map 0:v -c:v libvpx-vp9 -deadline realtime -cpu-used 8 \
    -b:v 300k -g 25 -cluster_time_limit 1000 -f webm "$work/web/video.webm" -map 1:a -c:a libopus -b:a 64k \
    -cluster_time_limit 1000 -f webm "$work/web/audio.webm" ||
    fail "ffmpeg made no WebM"
  write_stream_page "${2:-}" "" "$(cat <<SCRIPT
// Tells the server each step the page reaches, so a failure says whether
// the page or the program stopped short.
const mark = (step) => fetch('/mark/' + encodeURIComponent(step)).catch(() => {});
// The Cluster that begins at or after byte at, or the end.
function clusterAt(bytes, at) {
  for (; at + 4 <= bytes.length; at++)
    if (bytes[at] === 0x1F && bytes[at + 1] === 0x43 && bytes[at + 2] === 0xB6 && bytes[at + 3] === 0x75) return at;
  return bytes.length;
}
async function feed(buffer, bytes, from, to) {
  for (let at = from; at < to; at += 65536) {
    buffer.appendBuffer(bytes.subarray(at, Math.min(at + 65536, to)));
    await new Promise((done) => buffer.addEventListener('updateend', done, {once: true}));
  }
}
// Appends the two files in parts, each part ended with endOfStream.
async function fill(source, offset, parts) {
  const buffers = [source.addSourceBuffer('video/webm; codecs="vp9"'), source.addSourceBuffer('audio/webm; codecs="opus"')];
  for (const buffer of buffers) buffer.timestampOffset = offset;
  const files = await Promise.all(['video.webm', 'audio.webm'].map(async (url) =>
    new Uint8Array(await (await fetch(url)).arrayBuffer())));
  const ends = files.map((bytes) => [...Array(parts).keys()].map((i) => clusterAt(bytes, Math.floor((i + 1) * bytes.length / parts))));
  for (let part = 0; part < parts; part++) {
    await Promise.all(buffers.map((buffer, i) => feed(buffer, files[i], part ? ends[i][part - 1] : 0, ends[i][part])));
    source.endOfStream();
    // The recording's sends of what was appended are done long before.
    await new Promise((done) => setTimeout(done, 1000));
  }
}
// Plays the files from a new MediaSource in element (the page's video
// unless given).
function play(offset, parts = 1, element = video) {
  // As players do before they attach a new MediaSource: the element lets
  // the old one go.
  if (element.src) {
    element.removeAttribute('src');
    element.load();
  }
  const source = new MediaSource();
  element.addEventListener('error', () => mark('error-' + offset + ' ' + (element.error && element.error.message)),
                           {once: true});
  element.src = URL.createObjectURL(source);
  return new Promise((played) => source.addEventListener('sourceopen', () => {
    mark('open-' + offset);
    fill(source, offset, parts).then(played, (error) => mark('threw-' + offset + ' ' + error));
  }, {once: true}));
}
${3:-play(0).then(() => video.play());}
SCRIPT
)"
}

# A DASH stream of $1 seconds (a video and an audio representation, 1-second
# segments, every piece named ".mp4" as some sites name them) and a page that
# plays it with Shaka Player.
make_dash_site() {
  mkdir -p "$work/web/dash"
  tar -xzf "$source_dir/third_party/downloads/shaka-player.tgz" -O package/dist/shaka-player.compiled.js \
    >"$work/web/shaka.js" || fail "no Shaka Player (scripts/fetch-test-players.sh)"
  # shellcheck disable=SC2046
  ffmpeg -loglevel error $(media_inputs "$1") -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 \
    -pix_fmt yuv420p -c:a aac -b:a 64k -f dash -seg_duration 1 -use_template 1 -use_timeline 0 \
    -init_seg_name 'init-$RepresentationID$.mp4' -media_seg_name 'chunk-$RepresentationID$-$Number%05d$.mp4' \
    "$work/web/dash/manifest.mpd" || fail "ffmpeg made no DASH stream"
  write_stream_page '<script src="shaka.js"></script>' autoplay "shaka.polyfill.installAll();
const player = new shaka.Player();
player.attach(video).then(() => player.load('dash/manifest.mpd'));"
}

# The steps the page told the server it reached, in order.
page_marks() {
  sed -n 's|^GET /mark/\([^ ]*\) .*|\1|p' "$work/server.log" |
    python3 -c 'import sys, urllib.parse; print(" | ".join(urllib.parse.unquote(l.strip()) for l in sys.stdin))'
}

# Whether the preview's player (260x200, centred under the header) shows a
# picture: the colour bars of the test stream, where the page is black.
preview_shows_picture() {
  window_origin
  import -window root "$work/screen.png"
  [ "$(convert "$work/screen.png" -crop "200x120+$((WX + 175))+$((WY + 115))" +repage -colorspace gray \
    -format '%[fx:mean>0.2]' info:)" = 1 ]
}
# The cache's lock is held as another process's reader would hold it
# (shared), so no commit can take it, until release_cache_lock.
hold_cache_lock() {
  exec {lock_fd}<"$TAVIKON_URLCACHE/index.dat"
  flock -s "$lock_fd"
}
release_cache_lock() { exec {lock_fd}<&-; }
# A checksum of the progress bar's pixels, along the window's foot.
progress_bar() {
  window_origin
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "540x6+$((WX + 5))+$((WY + 388))" +repage rgb:- | md5sum
}
# Plays the 20-second stream served slowly for 3 seconds.
play_slow_stream() {
  make_hls_site 20
  start_capture_server plain 100000
  open_page
  wait_for grep -q "^GET /hls/seg0.ts " "$work/server.log" || fail "hls.js fetched no segment"
  sleep 3
}
# The URL of the recording's entry, keyed by the page and named after its
# title; $2 names another copy than the first ("(2)").
recording_url() {
  echo "$site/forum.htm#tavikon-recording/$(python3 -c 'import sys, urllib.parse
print(urllib.parse.quote(sys.argv[1], safe="-_.~"))' "$title${2:-}").$1"
}
# The recording's file in the cache, once its entry is there ($2 as above).
recording() { find "$TAVIKON_URLCACHE" -name "$title${2:-}\[1\].$1" | sed -n 1p; }
has_recording() { [ -n "$(recording "$1" "${2:-}")" ]; }
# Waits up to $2 times 20 seconds for the page to play to its end (or to
# report $3 instead of "ended"), then refreshes: the refresh waits for the
# recording with extension $1 to be kept, which it must be then.
wait_for_recording() {
  local try stamp event=${3:-ended}
  for try in $(seq "$2"); do wait_for grep -q "^GET /$event " "$work/server.log" && break; done
  grep -q "^GET /$event " "$work/server.log" || fail "the page did not report '$event'"
  stamp=$(page_stamp)
  click_skin 416 36
  wait_for_rescan "$stamp"
  has_recording "$1" || fail "no recording was kept"
}
# The kept file plays whole: its streams are the expected ones, it lasts
# between $2 and $3 seconds, ffmpeg decodes it without a word, and it holds
# $4 video frames when that is given. $5 names another copy than the first
# ("(2)").
check_recording() {
  local file streams duration errors frames
  file=$(recording "$1" "${5:-}")
  cp "$file" "$artifacts/e2e-$case_name-recording.$1"
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file" | sort | tr '\n' ' ')
  [ "$streams" = "audio video " ] || fail "the recording holds the streams '$streams'"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
  awk -v d="$duration" -v least="$2" -v most="$3" 'BEGIN { exit !(d >= least && d <= most) }' ||
    fail "the recording lasts $duration s, not $2 to $3 s"
  errors=$(ffmpeg -v error -i "$file" -f null - 2>&1)
  [ -z "$errors" ] || fail "the recording does not decode cleanly: $errors"
  if [ -n "${4:-}" ]; then
    frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$file")
    [ "$frames" = "$4" ] || fail "the recording holds $frames video frames, not $4"
  fi
  in_container "$(recording_url "$1" "${5:-}")" || fail "no entry keyed by the page"
}

case "$case_name" in
  streamhls)
    make_hls_site 6
    server_options=(--log-headers)
    start_capture_server
    open_page
    wait_for grep -q "^GET /hls/seg2.ts " "$work/server.log" || fail "hls.js fetched no segment"
    screenshot playing
    # The stream is kept when the page is left, after it played to its end.
    wait_for_recording mp4 3
    check_recording mp4 5.5 6.5 150
    # The segments themselves are no entries of their own.
    ! grep -q "^Location.*seg[0-9]*\.ts" <<<"$(msiecfexport "$TAVIKON_URLCACHE/index.dat" 2>/dev/null)" ||
      fail "a segment was kept"
    # The page's player fetches each segment once and the follow of its
    # playlist once more; the capture never fetches one as media (its
    # fetches send no Referer).
    [ "$(grep -c '^GET /hls/seg0.ts ' "$work/server.log")" = 2 ] || fail "a segment was fetched more than twice"
    ! grep '^GET /hls/seg0.ts ' "$work/server.log" | grep -q 'referer=\[\]' || fail "a segment was fetched as media"
    ;;
  streamwebm)
    make_webm_site 4
    make_certificate
    start_capture_server tls
    open_page tls
    wait_for grep -q "^GET /audio.webm " "$work/server.log" || fail "the page fetched no audio"
    screenshot playing
    wait_for_recording webm 3
    check_recording webm 3.5 4.5
    ;;
  streamleave)
    make_hls_site 20
    start_capture_server plain 100000
    open_page
    wait_for grep -q "^GET /holding " "$work/server.log" || fail "the page never held a segment"
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    has_recording mp4 || fail "the refresh did not wait for the recording"
    check_recording mp4 1 12
    list_all_types
    listed "$title[1].mp4" || fail "the list does not name the recording"
    screenshot listed
    # The recording plays in the list's preview.
    activate_link "$(video_link 2 "$title[1].mp4")"  # [预览]
    wait_for_page_file View.htm
    wait_for preview_shows_picture || fail "the preview shows no picture of the recording"
    screenshot preview
    ;;
  streamhostile)
    cat >"$work/web/forum.htm" <<'PAGE'
<html><head><title>hostile</title></head><body style="margin:0;background:#808000"><script>
(async () => {
  const page = encodeURIComponent(location.href);
  const post = (path, body) => fetch('tavikon-record://page/' + path, {method: 'POST', body: body || ''})
    .then((r) => r.text()).catch(() => 'error');
  const handler = webkit.messageHandlers.tavikonRecord;
  const askToken = () => new Promise((resolve) => {
    addEventListener('tavikon-record-token', (event) => resolve(event.detail), {once: true});
    dispatchEvent(new Event('tavikon-record-ask'));
  });
  const results = {};
  results.forged = await post('00112233445566778899aabbccddeeff/add?s=1&b=1&type=video%2Fmp4&url=' + page);
  results.byMessage = await handler.postMessage('token');
  const token = await askToken();
  results.add = await post(token + '/add?s=7&b=1&type=video%2Fmp4&title=x&url=' + page);
  results.truncated = await post(token + '/append?s=7&b=1&n=100000', new Uint8Array(10));
  results.malformed = await post(token + '/append?s=x&b=1&n=-1', new Uint8Array(10));
  results.message = await handler.postMessage({token: 'nope', op: 'append', s: '7', b: '1', n: '5', data: 'aGVsbG8='});
  const noise = new Uint8Array(1 << 20);
  for (let at = 0; at < noise.length; at += 65536) crypto.getRandomValues(noise.subarray(at, at + 65536));
  let sent = 0;
  while (sent < 40 && await post(token + '/append?s=7&b=1&n=' + noise.length, noise) === 'ok') sent++;
  results.sent = sent;
  results.oversized = await post(token + '/append?s=7&b=1&n=1099511627776', noise);
  results.after = await post(token + '/append?s=7&b=1&n=10', new Uint8Array(10));
  let granted = 0;
  for (let i = 0; i < 100; i++) if (await askToken()) granted++;
  results.granted = granted;
  fetch('/report?' + encodeURIComponent(JSON.stringify(results)));
})();
</script></body></html>
PAGE
    start_capture_server
    open_page
    wait_for grep -q "^GET /report" "$work/server.log" || fail "the page did not report"
    report=$(python3 -c 'import sys, urllib.parse
print(urllib.parse.unquote(sys.argv[1].split("?", 1)[1]))' "$(grep -m1 '^GET /report' "$work/server.log" | cut -d' ' -f2)")
    echo "$report" >"$artifacts/e2e-$case_name-report.json"
    expected='{"forged":"refused","byMessage":null,"add":"ok","truncated":"refused","malformed":"refused","message":"refused","sent":40,"oversized":"stop","after":"stop","granted":63}'
    [ "$report" = "$expected" ] || fail "the page was answered $report"
    [ "$(grep -c 'is recorded no further' "$work/program.log")" = 1 ] || fail "not one line on the stopped stream"
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    wait_for grep -q 'forum.htm not kept in the cache: its stream' "$work/program.log" || fail "the noise was kept"
    kill -0 "$pid" || fail "the program ended"
    [ -z "$(find "$XDG_CACHE_HOME" -path '*stream-*')" ] || fail "the recording's files were left behind"
    [ -z "$(find "$TAVIKON_URLCACHE" -name '*.mp4')" ] || fail "the noise was kept"
    no_files_outside_the_cache_since "$work/web/forum.htm"
    ;;
  streamclose)
    make_hls_site 20
    start_capture_server plain 100000
    open_page
    wait_for grep -q "^GET /holding " "$work/server.log" || fail "the page never held a segment"
    click_skin 520 50
    wait_for_exit
    has_recording mp4 || fail "the recording was not kept on closing"
    check_recording mp4 1 12
    [ -z "$(find "$XDG_CACHE_HOME" -path '*stream-*')" ] || fail "the recording's files were left behind"
    ;;
  streamfmp4)
    # Audio and video in the same fragments, in one SourceBuffer: every frame
    # is kept.
    make_hls_site 6 fmp4
    start_capture_server
    open_page
    wait_for_recording mp4 3
    check_recording mp4 5.5 6.5 150
    ;;
  streamtwice)
    # A second player starts a new MediaSource 10 seconds later in the
    # video: neither recording holds the other's time, so both are kept. (A
    # second MediaSource set on the same element is left out: WebKit 2.50
    # at times never lets the first go nor opens the second.)
    make_webm_site 4 "" "(async () => {
  await play(0);
  mark('played-0');
  const second = document.createElement('video');
  second.muted = true;
  document.body.appendChild(second);
  await play(10, 1, second);
  mark('played-10');
  fetch('appended');
})().catch((error) => mark('threw ' + error));"
    start_capture_server
    open_page
    for _ in 1 2 3; do wait_for grep -q "^GET /appended " "$work/server.log" && break; done
    grep -q "^GET /appended " "$work/server.log" || fail "the page did not play both; it reached: $(page_marks)"
    wait_for_recording webm 1 appended
    has_recording webm "(2)" || fail "no recording(2) was kept"
    check_recording webm 3.5 4.5 100
    check_recording webm 3.5 4.5 100 "(2)"
    ;;
  streamseek)
    make_hls_site 20 ts "video.addEventListener('timeupdate', function seek() {
  if (video.currentTime < 2) return;
  video.removeEventListener('timeupdate', seek);
  video.currentTime = 12;
});"
    start_capture_server plain 300000
    open_page
    wait_for_recording mp4 5
    check_recording mp4 8 21
    ;;
  streamswitch)
    make_hls_site 8 levels "hls.on(Hls.Events.MANIFEST_PARSED, () => { hls.currentLevel = 0; });
video.addEventListener('timeupdate', function small() {
  if (video.currentTime < 2) return;
  video.removeEventListener('timeupdate', small);
  hls.nextLevel = 1;
});"
    start_capture_server plain 300000
    open_page
    wait_for_recording mp4 5
    grep -q "^GET /hls/1/seg" "$work/server.log" || fail "hls.js did not switch"
    check_recording mp4 7.5 8.5
    ;;
  streamcsp)
    make_webm_site 4 "<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">"
    start_capture_server
    open_page
    wait_for grep -q "^GET /audio.webm " "$work/server.log" || fail "the page fetched no audio"
    wait_for_recording webm 3
    check_recording webm 3.5 4.5
    ;;
  streamreopen)
    # A stream reopened so is not played: WebKit 2.50 at times never ends
    # such a playback, and what was appended is what counts.
    make_webm_site 4 "" "play(0, 2).then(() => fetch('appended'));"
    start_capture_server
    open_page
    # WebKit 2.50 at times refuses the appends of a reopened stream
    # (InvalidStateError), and nothing is there to record: the page is
    # played once more.
    wait_for grep -q "^GET /appended \|^GET /mark/threw" "$work/server.log" || true
    if grep -q "^GET /mark/threw" "$work/server.log" && ! grep -q "^GET /appended " "$work/server.log"; then
      click_skin 297 26
    fi
    wait_for_recording webm 3 appended
    check_recording webm 3.5 4.5
    ;;
  streamforge)
    make_webm_site 4
    start_capture_server
    python3 "$here/capture-server.py" "$work/web" "$work/port2" "$work/server2.log" --bind 127.0.0.2 \
      --max-seconds 120 --max-requests 100 2>"$work/server2.err" &
    server2=$!
    wait_for test -s "$work/port2" || fail "the frame's server did not start"
    frame_site="http://127.0.0.2:$(cat "$work/port2")"
    cat >"$work/web/forum.htm" <<PAGE
<html><head><meta charset="utf-8"><title>$title</title></head><body style="margin:0;background:#808000">
<iframe src="$frame_site/ad.htm" width="100" height="100"></iframe></body></html>
PAGE
    # The frame asks for a token every way a page can, then files its video
    # under the page around it, with the page's title.
    cat >"$work/web/ad.htm" <<PAGE
<html><head><title>ad</title></head><body><script>
(async () => {
  const askToken = () => new Promise((resolve) => {
    addEventListener('tavikon-record-token', (event) => resolve(event.detail), {once: true});
    dispatchEvent(new Event('tavikon-record-ask'));
  });
  const token = await webkit.messageHandlers.tavikonRecord.postMessage('token') || await askToken();
  const post = (path, body) => fetch('tavikon-record://page/' + token + '/' + path, {method: 'POST', body: body || ''})
    .then((r) => r.text()).catch(() => 'error');
  const forged = '&url=' + encodeURIComponent('$site/forum.htm') + '&title=' + encodeURIComponent('$title');
  const bytes = new Uint8Array(await (await fetch('video.webm')).arrayBuffer());
  const added = await post('add?s=1&b=1&type=video%2Fwebm' + forged);
  const appended = await post('append?s=1&b=1&n=' + bytes.length + forged, bytes);
  fetch('done?' + added + ',' + appended);
})();
</script></body></html>
PAGE
    open_page
    wait_for grep -q "^GET /done?ok,ok " "$work/server2.log" || fail "the frame could not send its stream"
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    entries=$(msiecfexport "$TAVIKON_URLCACHE/index.dat" 2>/dev/null)
    ! grep -q "^Location.*$site/forum.htm#tavikon-recording" <<<"$entries" || fail "the frame filed under the page"
    in_container "$frame_site/ad.htm#tavikon-recording/video.webm" || fail "the frame's video is not under its address"
    ;;
  streamlockrefresh)
    play_slow_stream
    hold_cache_lock
    stamp=$(page_stamp)
    click_skin 416 36
    sleep 3
    bar=$(progress_bar)
    sleep 1
    [ "$(progress_bar)" != "$bar" ] || fail "the progress bar does not move while the refresh waits"
    screenshot waiting
    wait_for_rescan "$stamp"
    ! in_container "$(recording_url mp4)" || fail "a recording was kept while the lock was held"
    release_cache_lock
    wait_for in_container "$(recording_url mp4)" || fail "the recording was not kept once the lock was free"
    list_all_types
    listed "$title[1].mp4" || fail "a later refresh does not list the recording"
    # What was played, or the whole video when the follow of its playlist
    # was done meanwhile.
    check_recording mp4 1 21
    ;;
  streamlockclose)
    play_slow_stream
    hold_cache_lock
    click_skin 520 50
    closed=$(date +%s%N)
    wait_for_exit
    took=$((($(date +%s%N) - closed) / 1000000))
    echo "the program ended $took ms after the click" >"$artifacts/e2e-$case_name-exit.txt"
    release_cache_lock
    # Three seconds from the window closing, and the polling's tenth of a
    # second and a little.
    [ "$took" -le 3300 ] || fail "the program took $took ms to end"
    ! in_container "$(recording_url mp4)" || fail "a recording was kept while the lock was held"
    [ -z "$(find "$XDG_CACHE_HOME" -path '*stream-*')" ] || fail "the recording's files were left behind"
    ;;
  streamdash)
    make_dash_site 4
    start_capture_server
    open_page
    wait_for grep -q "^GET /ended " "$work/server.log" || fail "the page did not play to its end"
    # The program saw the init segments' responses before their appends:
    # it fetches them again (bytes tell what they are), and is given the time.
    for piece in init-0 init-1 chunk-0-00004; do
      wait_for test "$(grep -c "^GET /dash/$piece.mp4 " "$work/server.log")" = 2 || true
    done
    sleep 1
    wait_for_recording mp4 1
    check_recording mp4 3.5 4.5
    list_all_types
    listed "$title[1].mp4" || fail "the list does not name the recording"
    ! listed "init-" && ! listed "chunk-" || fail "the list names a piece of the stream"
    ! grep -q "^Location.*/dash/" <<<"$(msiecfexport "$TAVIKON_URLCACHE/index.dat" 2>/dev/null)" ||
      fail "a piece of the stream was kept"
    ;;
  *)
    fail "no such case"
    ;;
esac
