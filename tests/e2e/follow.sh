#!/usr/bin/env bash
# End-to-end runs of the whole video a page plays from an HLS or DASH
# manifest, fetched by the program from the manifest, with pages from
# loopback servers of the test's own (capture-server.py) and media that
# ffmpeg makes for the run: 30 seconds in two renditions, 320x180 (listed
# first) and 640x360. The page's player (hls.js or dash.js) holds its lowest
# rendition and about ten seconds ahead; the page is left 4 seconds after
# playback began. The kept file is then the whole presentation in the best
# rendition: its duration the presentation's, its height 360, decoded
# without a word by ffmpeg, with as many frames as `ffmpeg -i MANIFEST -c
# copy` keeps.
#   followhls        HLS, MPEG-TS segments; the title and the bar show the
#                    follow while it runs, then are as before; a refresh
#                    lists the video
#   followdash       DASH, SegmentTemplate by $Number$
#   followfmp4       HLS, fragmented MP4 with a separate audio rendition
#   followtimeline   DASH, SegmentTemplate by $Time$ with a SegmentTimeline
#   followcookies    the best rendition's segments on 127.0.0.2: none of its
#                    requests carries the cookie of 127.0.0.1, whose own do
#   followsmuggled   the best rendition lists a segment as
#                    http://127.0.0.1:P\@127.0.0.2:P2/... (a browser reads
#                    host 127.0.0.1, libsoup 127.0.0.2), and a second
#                    manifest's segment redirects there: both follows are
#                    refused with one line each, 127.0.0.2 gets no request
#   followuntrusted  the best rendition on an HTTPS host whose certificate no
#                    authority vouches for: the follow fails with one line,
#                    the recording of what was played stays
#   followrefused    a live playlist that hls.js plays, and a media element
#                    whose source is a playlist under DRM: neither is
#                    followed, one line each; the recording stays
#   follow404        a segment of the best rendition that stays 404: the
#                    follow fails with one line, the recording stays
#   followreload     the page reloads itself mid-follow: the follow goes on,
#                    the reloaded page starts no second one
#   followclose      the window is closed mid-follow: the program ends in
#                    time and leaves nothing of the follow behind
#   followsegmentbase  DASH, one file per representation indexed by its sidx
#   followranges     HLS, the segments byte ranges of one file per rendition
#   followaes        HLS, segments under AES-128, the key from the server
#   followdiscontinuity  HLS whose picture size changes halfway, after a
#                    discontinuity
#   followmany       a page with six videos of 4 seconds, each its own HLS
#                    manifest as its source: at most six requests reach the
#                    server at once, at most two follows fetch segments at
#                    once, and every segment of every best rendition comes
#   followtrickle    page 1's manifest trickles (a byte every two seconds);
#                    page 2's, shown next, is followed whole meanwhile
#   followtwo        a page with two players, of an 8 and a 12 second video
#                    with other pictures: both are kept whole, side by side,
#                    and what the players appended adds no third
#   followswitch     a page that plays one manifest, then another, without
#                    changing its address or title: both are kept whole
#   followagain      one video followed on two runs of the program, its
#                    address signed anew: it is kept once
#   followdisk       the disk is said to spare 3 MB (TAVIKON_TEST_SPARE_BYTES):
#                    the follow stops at its bound and keeps the start of
#                    the presentation, whole segments in the best
#                    rendition, decoded without a word, and says so in one
#                    line; what the page played, which may reach further,
#                    is kept beside it
#   followframe      a page that plays its own video and holds a frame of
#                    another site (127.0.0.2) that plays a longer one: each
#                    is kept whole under its own address, and the frame's
#                    follow asks with the frame as Referer
#   followstop       (on a session bus of its own, with a notification
#                    service) a page with two players: the follow of one
#                    fails on a segment that stays 404, and the desktop is
#                    told "未能保存视频：TITLE（...）"; the other, slowed by the
#                    server, is on the list page after a refresh, with its
#                    title and how far it is; its stop link ends it: nothing
#                    more is fetched, the list lists it no more, what the
#                    players played stays kept, and no notice tells of the
#                    stop
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_video_places
seconds=30
server_options=(--log-headers)
# What ffmpeg reading the manifest for comparison is told.
oracle_options=()

# The presentation's media: $seconds (or $part_seconds) of colour bars (or
# another $pattern, with noise, so segments have some size) and a tone, in
# the two renditions (the best $best_size, 640x360 unless set), with
# ffmpeg's output options $@ (the format and where it goes).
make_media() {
  ffmpeg -loglevel error -f lavfi -t "${part_seconds:-$seconds}" \
    -i "${pattern:-smptebars}=size=${best_size:-640x360}:rate=25" \
    -f lavfi -t "${part_seconds:-$seconds}" -i "sine=frequency=440:sample_rate=48000" \
    -filter_complex "[0:v]noise=alls=20:allf=t,split=2[big][b];[b]scale=320:180[small]" \
    -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -b:v:0 200k -maxrate:v:0 200k -bufsize:v:0 400k \
    -b:v:1 800k -maxrate:v:1 800k -bufsize:v:1 1600k -c:a aac -b:a 64k "$@" || fail "ffmpeg made no media"
}
# HLS: a master over the two renditions, each with MPEG-TS segments and its
# audio ("ts"); fragmented MP4 with the audio a rendition of its own
# ("fmp4"); MPEG-TS as byte ranges of one file ("ranges"); MPEG-TS under
# AES-128 ("aes"). In $work/web/hls, the media playlists named $2 (index
# unless given), the segments starting with $3 (seg unless given).
make_hls() {
  local streams=(-map "[small]" -map "[big]" -map 1:a -map 1:a) map="v:0,a:0 v:1,a:1" format=()
  local segments="$work/web/hls/%v/${3:-seg}%d.ts"
  mkdir -p "$work/web/hls"
  case "$1" in
    fmp4)
      streams=(-map "[small]" -map "[big]" -map 1:a)
      map="a:0,agroup:aud,default:yes v:0,agroup:aud v:1,agroup:aud"
      format=(-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4)
      segments="$work/web/hls/%v/seg%d.m4s" ;;
    ranges)
      format=(-hls_flags single_file)
      segments="$work/web/hls/%v/all.ts" ;;
    aes)
      head -c 16 /dev/urandom >"$work/web/hls/key.bin"
      printf '../key.bin\n%s\n' "$work/web/hls/key.bin" >"$work/keyinfo"
      format=(-hls_key_info_file "$work/keyinfo") ;;
  esac
  make_media "${streams[@]}" -f hls -hls_time 2 -hls_playlist_type vod "${format[@]}" -var_stream_map "$map" \
    -master_pl_name master.m3u8 -hls_segment_filename "$segments" "$work/web/hls/%v/${2:-index}.m3u8"
  manifest="$work/web/hls/master.m3u8"
}
# HLS whose renditions change picture size halfway, after a discontinuity:
# two halves made apart (the best rendition 640x360, then 512x288) and
# joined in each media playlist.
make_hls_discontinuity() {
  local half=$((seconds / 2)) v
  # The second half first: the master is the first half's.
  part_seconds=$half best_size=512x288 make_hls ts second b
  part_seconds=$half make_hls ts first a
  for v in 0 1; do
    {
      grep -v '^#EXT-X-ENDLIST' "$work/web/hls/$v/first.m3u8"
      echo '#EXT-X-DISCONTINUITY'
      sed -n '/^#EXTINF/,$p' "$work/web/hls/$v/second.m3u8"
    } >"$work/web/hls/$v/index.m3u8"
  done
  sed -i 's|/first.m3u8$|/index.m3u8|' "$manifest"
}
# DASH: the two renditions in one adaptation set, the audio in another,
# SegmentTemplate by $Number$ ("number") or by $Time$ with a timeline
# ("time"), or one file each indexed by its sidx ("base"); in
# $work/web/dash.
make_dash() {
  local timeline=(-use_timeline 0) media='chunk-$RepresentationID$-$Number%05d$.m4s'
  [ "$1" = time ] && timeline=(-use_timeline 1) media='chunk-$RepresentationID$-$Time$.m4s'
  [ "$1" = base ] && timeline=(-use_timeline 0 -single_file 1 -global_sidx 1)
  mkdir -p "$work/web/dash"
  # The audio starts at 0 rather than before it (the encoder's priming), so
  # the first audio segment's time is the one the timeline gives.
  make_media -map "[small]" -map "[big]" -map 1:a -avoid_negative_ts make_zero -f dash -seg_duration 2 -use_template 1 "${timeline[@]}" \
    -adaptation_sets "id=0,streams=v id=1,streams=a" -init_seg_name 'init-$RepresentationID$.m4s' \
    -media_seg_name "$media" "$work/web/dash/index.mpd"
  manifest="$work/web/dash/index.mpd"
  [ "$1" = base ] || return 0
  # ffmpeg lists each file's fragments as ranges; the file's own index (its
  # sidx, after the moov) says the same.
  python3 - "$manifest" <<'SEGMENTBASE' || fail "no SegmentBase manifest"
import os, re, struct, sys
manifest = sys.argv[1]
def boxes(path):
    data, at, found = open(path, 'rb').read(), 0, {}
    while at + 8 <= len(data):
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        found.setdefault(kind, (at, at + size - 1))
        at += max(size, 8)
    return found
def segment_base(match):
    found = boxes(os.path.join(os.path.dirname(manifest), match.group(1)))
    return '<BaseURL>%s</BaseURL><SegmentBase indexRange="%d-%d"><Initialization range="0-%d"/></SegmentBase>' % (
        match.group(1), found[b'sidx'][0], found[b'sidx'][1], found[b'moov'][1])
text = re.sub(r'<BaseURL>([^<]+)</BaseURL>\s*<SegmentList.*?</SegmentList>', segment_base, open(manifest).read(),
              flags=re.S)
open(manifest, 'w').write(text)
SEGMENTBASE
  grep -q '<SegmentBase' "$manifest" || fail "no SegmentBase in the manifest"
}

# The page: a small video element that the player fills from $1, at its
# lowest rendition, about ten seconds ahead; it tells the server once
# playback has begun (GET /playing). $2 is "hls" or "dash"; $3 more of the
# page's script.
make_page() {
  local player
  if [ "$2" = hls ]; then
    tar -xzf "$source_dir/third_party/downloads/hls.js.tgz" -O package/dist/hls.min.js >"$work/web/player.js" ||
      fail "no hls.js (scripts/fetch-test-players.sh)"
    player="const hls = new Hls({capLevelToPlayerSize: true, startLevel: 0, maxBufferLength: 10, maxMaxBufferLength: 10});
hls.loadSource('$1');
hls.attachMedia(video);"
  else
    tar -xzf "$source_dir/third_party/downloads/dashjs.tgz" -O package/dist/modern/umd/dash.all.min.js \
      >"$work/web/player.js" || fail "no dash.js (scripts/fetch-test-players.sh)"
    player="const player = dashjs.MediaPlayer().create();
player.updateSettings({streaming: {
  buffer: {bufferTimeDefault: 10, bufferTimeAtTopQuality: 10, bufferTimeAtTopQualityLongForm: 10},
  abr: {autoSwitchBitrate: {video: false}, initialBitrate: {video: 1}, maxBitrate: {video: 300}}}});
player.initialize(video, '$1', true);"
  fi
  cat >"$work/web/forum.htm" <<PAGE
<html><head><meta charset="utf-8"><title>$title</title><script src="player.js"></script></head>
<body style="margin:0;background:#808000"><video id="v" muted autoplay width="160" height="90"></video>
<script>
const video = document.getElementById('v');
video.addEventListener('timeupdate', function began() {
  if (video.currentTime < 0.2) return;
  video.removeEventListener('timeupdate', began);
  fetch('/playing');
});
$player
${3:-}
</script></body></html>
PAGE
}

# Serves $work/web on 127.0.0.2 as well (over TLS with "tls", the
# certificate in $work/cert2.pem), logged in server2.log, at $site2.
start_second_server() {
  local first=$server first_site=$site
  server_suffix=2 server_bind=127.0.0.2 start_capture_server "${1:-plain}"
  server2=$server site2=$site server=$first site=$first_site
}

# Waits for playback, lets it run 4 seconds and leaves the page for the
# list (a refresh).
play_then_leave() {
  wait_for grep -q "^GET /playing " "$work/server.log" || fail "the page did not play"
  screenshot playing
  sleep 4
  local stamp
  stamp=$(page_stamp)
  click_skin 416 36
  wait_for_rescan "$stamp"
}

# The files kept for the page's title, one a line.
recordings() { find "$TAVIKON_URLCACHE" -name "$title*.mp4"; }
media_seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
video_frames() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
video_height() { ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$1"; }
# Whether the one recording kept lasts the whole presentation.
whole_recording() {
  local files
  files=$(recordings)
  [ -n "$files" ] && [ "$(wc -l <<<"$files")" = 1 ] &&
    awk -v d="$(media_seconds "$files")" -v s="$seconds" 'BEGIN { exit !(d >= s - 0.5) }'
}

# The kept file is the whole presentation of $manifest in its best
# rendition, the only recording of the page.
check_whole() {
  wait_for whole_recording || wait_for whole_recording || fail "the whole video was not kept: $(recordings)"
  local file duration errors frames expected
  file=$(recordings)
  cp "$file" "$artifacts/e2e-$case_name-recording.mp4"
  duration=$(media_seconds "$file")
  awk -v d="$duration" -v s="$seconds" 'BEGIN { exit !(d >= s - 0.3 && d <= s + 0.3) }' ||
    fail "the kept video lasts $duration s, not $seconds"
  [ "$(video_height "$file")" = 360 ] || fail "the kept video is $(video_height "$file") lines high, not 360"
  errors=$(ffmpeg -v error -i "$file" -f null - 2>&1)
  [ -z "$errors" ] || fail "the kept video does not decode cleanly: $errors"
  if [ -n "${oracle_parts:-}" ]; then
    # shellcheck disable=SC2086
    cat $oracle_parts >"$work/oracle.mp4"
  else
    ffmpeg -v error "${oracle_options[@]}" -i "$manifest" -c copy -y "$work/oracle.mp4" ||
      fail "ffmpeg cannot copy the manifest"
  fi
  frames=$(video_frames "$file")
  expected=$(video_frames "$work/oracle.mp4")
  [ "$frames" = "$expected" ] || fail "the kept video has $frames frames, ffmpeg's copy $expected"
  in_container "$site/forum.htm#tavikon-recording/$(python3 -c 'import sys, urllib.parse
print(urllib.parse.quote(sys.argv[1], safe="-_.~"))' "$title").mp4" || fail "no entry keyed by the page"
}

# What the page played is kept, but not the whole: the follow failed, and
# standard error said why in one line matching $1.
check_not_followed() {
  wait_for grep -q "not followed: $1" "$work/program.log" || fail "no line says the follow failed ($1)"
  [ "$(grep -c 'not followed' "$work/program.log")" = 1 ] || fail "not one line on the follow"
  wait_for test -n "$(recordings)" || fail "the recording of what was played was not kept"
  sleep 2
  local file
  file=$(recordings)
  [ "$(video_height "$file")" = 180 ] || fail "the recording is not the rendition played"
  awk -v d="$(media_seconds "$file")" -v s="$seconds" 'BEGIN { exit !(d < s - 2) }' ||
    fail "the recording holds more than was played"
}

# A page of its own with the HTML $1 (no player).
make_plain_page() {
  printf '<html><head><meta charset="utf-8"><title>%s</title></head><body style="margin:0">%s</body></html>\n' \
    "$title" "$1" >"$work/web/${2:-forum.htm}"
}
# Whether the server sent every segment of the best rendition under each
# of the folders $@.
best_segments_sent() {
  local folder file
  for folder in "$@"; do
    for file in "$work/web/$folder/1/"*.ts; do
      grep -q "^GET /$folder/1/$(basename "$file") 200 " "$work/server.log" || return 1
    done
  done
}
# From the server's timeline: the most connections open at once, the most
# requests it answered at once, and the most follows whose segments' spans
# (the first request to the last answer, by the folder they lie in)
# overlapped.
timeline_peaks() {
  python3 - "$work/timeline" <<'PEAKS'
import re, sys
events = []
for line in open(sys.argv[1]):
    kind, at, path = line.rstrip('\n').split(' ', 2)
    events.append((float(at), kind, path))
def peak(points):
    running = most = 0
    for _, start in sorted(points):  # an end before a start at the same time
        running += 1 if start else -1
        most = max(most, running)
    return most
spans = {}
for at, kind, path in events:
    match = re.match(r'/([^/]+)/\d+/seg', path)
    if match:
        first, last = spans.get(match.group(1), (at, at))
        spans[match.group(1)] = (min(first, at), max(last, at))
print(peak([(at, kind == 'open') for at, kind, _ in events if kind in ('open', 'close')]),
      peak([(at, kind == 'start') for at, kind, _ in events if kind in ('start', 'end')]),
      peak([(first, True) for first, _ in spans.values()] + [(last, False) for _, last in spans.values()]))
PEAKS
}
# Two HLS presentations (MPEG-TS) for the pages that play more than one
# video: $1 seconds of colour bars in $work/web/hls-a, $2 seconds of another
# picture in hls-b.
make_two_hls() {
  part_seconds=$1 make_hls ts
  mv "$work/web/hls" "$work/web/hls-a"
  part_seconds=$2 pattern=testsrc2 make_hls ts
  mv "$work/web/hls" "$work/web/hls-b"
}
# A page of its own ($1, in $work/web) titled $title, with hls.js and
# play(tag, manifest), which plays the manifest in a video element of its
# own and tells the server once playback began (GET /playing?TAG),
# returning the player; $2 is the page's script.
make_players_page() {
  tar -xzf "$source_dir/third_party/downloads/hls.js.tgz" -O package/dist/hls.min.js >"$work/web/player.js" ||
    fail "no hls.js (scripts/fetch-test-players.sh)"
  cat >"$work/web/$1" <<PAGE
<html><head><meta charset="utf-8"><title>$title</title><script src="player.js"></script></head>
<body style="margin:0;background:#808000">
<script>
function play(tag, manifest, video) {
  if (!video) {
    video = document.createElement('video');
    video.muted = true;
    video.autoplay = true;
    video.width = 160;
    video.height = 90;
    document.body.appendChild(video);
  }
  video.addEventListener('timeupdate', function began() {
    if (video.currentTime < 0.2) return;
    video.removeEventListener('timeupdate', began);
    fetch('/playing?' + tag);
  });
  const hls = new Hls({capLevelToPlayerSize: true, startLevel: 0, maxBufferLength: 10, maxMaxBufferLength: 10});
  hls.loadSource(manifest);
  hls.attachMedia(video);
  return hls;
}
$2
</script></body></html>
PAGE
}
# Waits until the players tagged $@ play, lets them run 2 seconds and
# leaves the page for the list (a refresh).
players_play_then_leave() {
  local tag stamp
  for tag in "$@"; do
    wait_for grep -q "^GET /playing?$tag " "$work/server.log" || fail "the player $tag did not play"
  done
  screenshot playing
  sleep 2
  stamp=$(page_stamp)
  click_skin 416 36
  wait_for_rescan "$stamp"
}
# The seconds each file kept under names that begin with $1 lasts, rounded,
# shortest first, on one line.
kept_seconds() {
  find "$TAVIKON_URLCACHE" -name "$1*.mp4" -print0 | while IFS= read -r -d '' file; do
    printf '%.0f\n' "$(media_seconds "$file")"
  done | sort -n | tr '\n' ' '
}
kept_seconds_are() { [ "$(kept_seconds "$1")" = "$2" ]; }
# The videos kept under names beginning with $1 last $2 (say "8 12 ") once
# the follows are done, and still after the page's appends are kept: no
# more and no fewer. Each decodes cleanly.
check_kept() {
  wait_for kept_seconds_are "$1" "$2" ||
    fail "the videos kept as $1 last $(kept_seconds "$1")s, not $2"
  sleep 3
  kept_seconds_are "$1" "$2" || fail "the videos kept as $1 last $(kept_seconds "$1")s afterwards, not $2"
  local file errors
  while IFS= read -r -d '' file; do
    errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1)
    [ -z "$errors" ] || fail "$file does not decode cleanly: $errors"
  done < <(find "$TAVIKON_URLCACHE" -name "$1*.mp4" -print0)
}
# The address of the entry of a recording titled $2 on the page at $1.
recording_entry() {
  python3 -c 'import sys, urllib.parse
print(sys.argv[1] + "#tavikon-recording/" + urllib.parse.quote(sys.argv[2], safe="-_.~") + ".mp4")' "$1" "$2"
}

page_loaded_twice() { [ "$(grep -c '^GET /forum.htm ' "$work/server.log")" -ge 2 ]; }
title_is_now() { [ "$(window_title "$win")" = "$1" ]; }
title_shows_follow() { [[ $(window_title "$win") == 正在获取视频\ *%\ -\ Tavikon ]]; }
# No folder or file of a follow is left in the program's scratch folders.
no_follow_scratch() { [ -z "$(find "$XDG_CACHE_HOME" -path '*follow-*' 2>/dev/null)" ]; }

case "$case_name" in
  followhls)
    make_hls ts
    make_page hls/master.m3u8 hls
    # Slow enough that the follow shows for a while.
    start_capture_server plain 300000
    open_page
    wait_for title_shows_follow || fail "the title does not show the follow: $(window_title "$win")"
    screenshot following
    play_then_leave
    check_whole
    wait_for title_is_now Tavikon || fail "the title stays $(window_title "$win")"
    # The page's player fetched the low rendition, the follow the best one,
    # each segment once.
    [ "$(grep -c '^GET /hls/1/seg3.ts ' "$work/server.log")" = 1 ] || fail "a segment was fetched twice"
    list_all_types
    listed "$title" || fail "the list does not name the video"
    no_follow_scratch || fail "the follow's files were left behind"
    ;;
  followdash)
    make_dash number
    make_page dash/index.mpd dash
    start_capture_server
    open_page
    play_then_leave
    check_whole
    ;;
  followfmp4)
    make_hls fmp4
    make_page hls/master.m3u8 hls
    start_capture_server
    open_page
    play_then_leave
    check_whole
    ;;
  followtimeline)
    make_dash time
    grep -q '<SegmentTimeline>' "$manifest" || fail "ffmpeg wrote no timeline"
    # ffmpeg's own DASH reader skips the first segment of a timeline: the
    # best representation's files, in time order, stand in for its copy.
    oracle_parts="$work/web/dash/init-1.m4s $(find "$work/web/dash" -name 'chunk-1-*.m4s' |
      awk -F- '{ print $NF + 0, $0 }' | sort -n | cut -d' ' -f2 | tr '\n' ' ')"
    make_page dash/index.mpd dash
    start_capture_server
    open_page
    play_then_leave
    check_whole
    ;;
  followcookies)
    make_hls ts
    start_capture_server
    start_second_server
    # The best rendition lies on the other host.
    sed -i "s|^1/index.m3u8|$site2/hls/1/index.m3u8|" "$manifest"
    make_page hls/master.m3u8 hls
    # The page's script sets a cookie of its host before the player starts.
    sed -i 's|<script src="player.js"></script>|<script>document.cookie = "site=one; path=/";</script>&|' \
      "$work/web/forum.htm"
    open_page
    play_then_leave
    check_whole
    grep -q "^GET /hls/1/seg" "$work/server2.log" || fail "the follow fetched nothing from 127.0.0.2"
    ! grep -q "site=one" "$work/server2.log" || fail "127.0.0.1's cookie went to 127.0.0.2"
    # Every request for the manifest and the rendition played, the follow's
    # among them, took 127.0.0.1's cookie there.
    [ "$(grep -c '^GET /hls/master.m3u8 ' "$work/server.log")" -ge 2 ] || fail "the follow did not ask for the manifest"
    ! grep '^GET /hls/' "$work/server.log" | grep -v 'cookie=\[site=one\]' || fail "the manifest's host got no cookie"
    ;;
  followsmuggled)
    make_hls ts
    start_capture_server
    start_second_server
    smuggled="http://127.0.0.1:${site##*:}\\@127.0.0.2:${site2##*:}/hls/1/seg3.ts"
    # A second master whose best rendition's fourth segment redirects there,
    # then the best rendition of the page's own master listing it outright.
    python3 - "$work/web/hls" "$smuggled" <<'SMUGGLE' || fail "no smuggling playlists"
import sys, urllib.parse
folder, smuggled = sys.argv[1:]
text = open(folder + '/1/index.m3u8').read()
assert '\nseg3.ts\n' in text
redirect = '/redirect?to=' + urllib.parse.quote(smuggled, safe='')
open(folder + '/1/redirected.m3u8', 'w').write(text.replace('\nseg3.ts\n', '\n' + redirect + '\n'))
open(folder + '/redirected.m3u8', 'w').write(
    '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,CODECS="avc1.64001e,mp4a.40.2"\n'
    '1/redirected.m3u8\n')
open(folder + '/1/index.m3u8', 'w').write(text.replace('\nseg3.ts\n', '\n' + smuggled + '\n'))
SMUGGLE
    make_page hls/master.m3u8 hls "const second = document.createElement('video');
second.muted = true;
second.src = 'hls/redirected.m3u8';
document.body.appendChild(second);"
    # The page's script sets a cookie of its host before the player starts.
    sed -i 's|<script src="player.js"></script>|<script>document.cookie = "site=one; path=/";</script>&|' \
      "$work/web/forum.htm"
    open_page
    play_then_leave
    smuggled_lines() { [ "$(grep -c 'not followed: .*refused: .*backslash' "$work/program.log")" = 2 ]; }
    wait_for smuggled_lines || fail "not one line each for the refused follows: $(grep 'not followed' "$work/program.log")"
    [ "$(grep -c 'not followed' "$work/program.log")" = 2 ] || fail "more lines on the follows than two"
    grep -q '^GET /redirect?to=' "$work/server.log" || fail "the follow never asked for the redirecting segment"
    ! grep -q '^GET' "$work/server2.log" || fail "127.0.0.2 got a request: $(cat "$work/server2.log")"
    wait_for test -n "$(recordings)" || fail "the recording of what was played was not kept"
    ;;
  followuntrusted)
    make_hls ts
    make_certificate
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key2.pem" -out "$work/cert2.pem" -days 1 \
      -subj /CN=127.0.0.2 -addext subjectAltName=IP:127.0.0.2 2>/dev/null || fail "openssl made no certificate"
    start_capture_server tls
    start_second_server tls
    sed -i "s|^1/index.m3u8|$site2/hls/1/index.m3u8|" "$manifest"
    make_page hls/master.m3u8 hls
    open_page tls
    play_then_leave
    check_not_followed ".*127.0.0.2.*certificate is not trusted"
    ;;
  followrefused)
    make_hls ts
    # A live playlist (no end) that hls.js plays, and one under DRM that a
    # media element takes as its source.
    grep -v '^#EXT-X-ENDLIST' "$work/web/hls/0/index.m3u8" | grep -v '^#EXT-X-PLAYLIST-TYPE' \
      >"$work/web/hls/0/live.m3u8"
    sed 's|^#EXTINF|#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://key",KEYFORMAT="com.apple.streamingkeydelivery"\n&|' \
      "$work/web/hls/1/index.m3u8" | awk '!/^#EXT-X-KEY/ || !seen++' >"$work/web/hls/1/drm.m3u8"
    make_page hls/0/live.m3u8 hls "const locked = document.createElement('video');
locked.muted = true;
locked.src = 'hls/1/drm.m3u8';
document.body.appendChild(locked);"
    start_capture_server
    open_page
    wait_for grep -q "^GET /hls/1/drm.m3u8 " "$work/server.log" || fail "the DRM playlist was not loaded"
    play_then_leave
    wait_for grep -q "live.m3u8 not followed: .*live" "$work/program.log" || fail "the live stream was not refused"
    wait_for grep -q "drm.m3u8 not followed: .*DRM" "$work/program.log" || fail "the DRM playlist was not refused"
    [ "$(grep -c 'not followed' "$work/program.log")" = 2 ] || fail "not one line each"
    wait_for test -n "$(recordings)" || fail "the recording of what was played was not kept"
    ! grep -q "^GET /hls/1/seg" "$work/server.log" || fail "a segment under DRM was fetched"
    ;;
  follow404)
    make_hls ts
    rm "$work/web/hls/1/seg5.ts"
    make_page hls/master.m3u8 hls
    start_capture_server
    open_page
    play_then_leave
    check_not_followed ".*404"
    [ "$(grep -c '^GET /hls/1/seg5.ts ' "$work/server.log")" = 3 ] || fail "the segment was not tried three times"
    no_follow_scratch || fail "the follow's files were left behind"
    ;;
  followreload)
    make_hls ts
    make_page hls/master.m3u8 hls "if (!sessionStorage.reloaded) {
  sessionStorage.reloaded = 1;
  video.addEventListener('timeupdate', function reload() {
    if (video.currentTime < 2) return;
    video.removeEventListener('timeupdate', reload);
    location.reload();
  });
}"
    start_capture_server plain 200000
    open_page
    wait_for page_loaded_twice || fail "the page did not reload"
    wait_for title_shows_follow || fail "the follow did not go on after the reload"
    play_then_leave
    check_whole
    [ "$(grep -c '^GET /hls/1/seg3.ts ' "$work/server.log")" = 1 ] || fail "the reloaded page followed again"
    ;;
  followclose)
    make_hls ts
    make_page hls/master.m3u8 hls
    start_capture_server plain 100000
    open_page
    wait_for grep -q "^GET /playing " "$work/server.log" || fail "the page did not play"
    sleep 4
    title_shows_follow || fail "the follow was not running: $(window_title "$win")"
    click_skin 520 50
    closed=$(date +%s%N)
    wait_for_exit
    took=$((($(date +%s%N) - closed) / 1000000))
    # Three seconds from the window closing at most, and the polling's tenth
    # of a second and a little: a follow that held the end up (its fetch
    # takes over ten seconds more) would pass it.
    [ "$took" -le 3300 ] || fail "the program took $took ms to end"
    grep -q "not followed: the program ended" "$work/program.log" || fail "no line on the follow that ended"
    test -n "$(recordings)" || fail "the recording of what was played was not kept"
    no_follow_scratch || fail "the follow's files were left behind"
    ;;
  followsegmentbase)
    make_dash base
    make_page dash/index.mpd dash
    start_capture_server
    open_page
    play_then_leave
    check_whole
    grep -q '^GET /dash/index-stream1.mp4 206 bytes=' "$work/server.log" || fail "the follow asked for no range"
    ;;
  followranges)
    make_hls ranges
    make_page hls/master.m3u8 hls
    start_capture_server
    open_page
    play_then_leave
    check_whole
    ;;
  followaes)
    make_hls aes
    grep -q '^#EXT-X-KEY:METHOD=AES-128' "$work/web/hls/1/index.m3u8" || fail "ffmpeg encrypted nothing"
    # ffmpeg reads a key from a local file only when told to.
    oracle_options=(-allowed_extensions ALL)
    make_page hls/master.m3u8 hls
    start_capture_server
    open_page
    play_then_leave
    check_whole
    ;;
  followdiscontinuity)
    make_hls_discontinuity
    make_page hls/master.m3u8 hls
    start_capture_server
    open_page
    play_then_leave
    check_whole
    ;;
  followmany)
    seconds=4
    make_hls ts
    videos=()
    for n in 1 2 3 4 5 6; do
      cp -r "$work/web/hls" "$work/web/hls$n"
      videos+=("hls$n")
    done
    # The page names them as its videos' sources and loads none of them:
    # every segment the server sends is the program's.
    make_plain_page "$(printf '<video preload="none" width="80" height="45" src="%s/master.m3u8"></video>' "${videos[@]}")"
    # Slow enough that each segment's answer takes about half a second.
    start_capture_server plain 400000 --timeline "$work/timeline"
    open_page
    wait_for best_segments_sent "${videos[@]}" || wait_for best_segments_sent "${videos[@]}" ||
      wait_for best_segments_sent "${videos[@]}" || fail "not every segment of the best renditions was fetched"
    wait_for title_is_now Tavikon || fail "the follows did not end: $(window_title "$win")"
    read -r connections requests follows < <(timeline_peaks)
    echo "e2e $case_name: at most $connections connections, $requests requests and $follows follows' segments at once" >&2
    [ "$requests" -le 6 ] || fail "$requests requests reached the server at once"
    [ "$follows" -le 2 ] || fail "$follows follows fetched segments at once"
    # (How the six videos of one page are filed is not looked at here.)
    ! grep 'not followed' "$work/program.log" | grep -v 'is not kept' || fail "a follow failed"
    ;;
  followtrickle)
    seconds=4
    make_hls ts
    # Page 1 names a manifest that trickles, and goes on to page 2 once the
    # program has had time to ask for it.
    make_plain_page '<video preload="none" src="slow/hls/master.m3u8"></video>
<script>setTimeout(function () { location.href = "page2.htm"; }, 3000);</script>'
    make_plain_page '<video preload="none" src="hls/master.m3u8"></video>' page2.htm
    start_capture_server plain 0 --timeline "$work/timeline"
    open_page
    wait_for grep -q "^GET /slow/hls/master.m3u8 200 " "$work/server.log" || fail "page 1's manifest was not asked for"
    wait_for grep -q "^GET /page2.htm " "$work/server.log" || fail "page 2 was not shown"
    wait_for best_segments_sent hls || wait_for best_segments_sent hls || fail "page 2's video was not fetched whole"
    wait_for title_is_now Tavikon || fail "page 2's follow did not end: $(window_title "$win")"
    # Page 1's manifest still trickles.
    ! grep -q "^end .* /slow/" "$work/timeline" || fail "page 1's manifest was whole already"
    ;;
  followtwo)
    title='两个视频'
    make_two_hls 8 12
    make_players_page forum.htm "play('a', 'hls-a/master.m3u8');
play('b', 'hls-b/master.m3u8');"
    start_capture_server
    open_page
    players_play_then_leave a b
    check_kept "$title" "8 12 "
    in_container "$(recording_entry "$site/forum.htm" "$title")" || fail "no entry named after the page"
    in_container "$(recording_entry "$site/forum.htm" "$title(2)")" || fail "no second entry named after the page"
    ! grep -q "not followed" "$work/program.log" || fail "a follow failed: $(grep 'not followed' "$work/program.log")"
    ;;
  followswitch)
    make_two_hls 8 12
    # The page's player plays a, then, two seconds in, b in its place.
    make_players_page forum.htm "const video = document.createElement('video');
video.muted = true;
video.autoplay = true;
document.body.appendChild(video);
let player = play('a', 'hls-a/master.m3u8', video);
video.addEventListener('timeupdate', function next() {
  if (video.currentTime < 2) return;
  video.removeEventListener('timeupdate', next);
  player.destroy();
  player = play('b', 'hls-b/master.m3u8', video);
});"
    start_capture_server
    open_page
    players_play_then_leave a b
    check_kept "$title" "8 12 "
    ;;
  followagain)
    seconds=8
    make_hls ts
    make_page 'hls/master.m3u8?sig=1' hls
    start_capture_server
    open_page
    play_then_leave
    check_kept "$title" "8 "
    click_skin 520 50
    wait_for_exit
    mv "$work/program.log" "$work/program-1.log"
    # The next visit, on the next run, signs the address anew.
    sed -i 's|master.m3u8?sig=1|master.m3u8?sig=2|' "$work/web/forum.htm"
    : >"$work/server.log"
    open_page
    play_then_leave
    wait_for grep -q "master.m3u8?sig=2 not followed: its video is not kept: an earlier recording of it holds all" \
      "$work/program.log" || fail "the second follow was kept, or not made"
    check_kept "$title" "8 "
    ;;
  followdisk)
    make_hls ts
    make_page hls/master.m3u8 hls
    # The fetched segments and the file built from them share the 3 MB: a
    # little less than half of the 30 seconds' 3.5 MB is fetched.
    export TAVIKON_TEST_SPARE_BYTES=3000000
    start_capture_server
    open_page
    play_then_leave
    wait_for grep -q "hls/master.m3u8: the disk is nearly full: kept the first [0-9]* s$" "$work/program.log" ||
      fail "no line says the follow stopped at the disk's bound"
    ! grep -q "not followed" "$work/program.log" || fail "the follow failed"
    best() { recordings | while IFS= read -r file; do [ "$(video_height "$file")" != 360 ] || echo "$file"; done; }
    wait_for test -n "$(best)" || fail "the start of the best rendition was not kept: $(recordings)"
    file=$(best)
    cp "$file" "$artifacts/e2e-$case_name-recording.mp4"
    kept=$(grep -o 'kept the first [0-9]* s$' "$work/program.log" | grep -o '[0-9]\+')
    duration=$(media_seconds "$file")
    awk -v d="$duration" -v k="$kept" -v s="$seconds" 'BEGIN { exit !(d >= 4 && d <= s - 8 && d - k < 1 && k - d < 1) }' ||
      fail "the kept video lasts $duration s (the line says $kept s, of $seconds)"
    errors=$(ffmpeg -v error -i "$file" -f null - 2>&1)
    [ -z "$errors" ] || fail "the kept video does not decode cleanly: $errors"
    # Whole segments of 2 s from the start: 25 frames a second.
    frames=$(video_frames "$file")
    [ $((frames % 50)) = 0 ] && [ "$frames" -ge 100 ] || fail "the kept video has $frames frames, not whole segments"
    no_follow_scratch || fail "the follow's files were left behind"
    ;;
  followframe)
    make_two_hls 8 12
    start_capture_server
    start_second_server
    make_players_page frame.htm "play('b', 'hls-b/master.m3u8');"
    make_players_page forum.htm "play('a', 'hls-a/master.m3u8');
const frame = document.createElement('iframe');
frame.src = '$site2/frame.htm';
frame.width = 200;
frame.height = 120;
document.body.appendChild(frame);"
    open_page
    # The frame tells its own server.
    wait_for grep -q "^GET /playing?b " "$work/server2.log" || fail "the frame did not play"
    players_play_then_leave a
    check_kept "$title" "8 "
    check_kept video "12 "
    in_container "$(recording_entry "$site/forum.htm" "$title")" || fail "the page's video is not the page's"
    in_container "$(recording_entry "$site2/frame.htm" video)" || fail "the frame's video is not the frame's"
    # Only the follow fetches the best rendition: with the frame as Referer,
    # as everything else of the frame's.
    grep -q "^GET /hls-b/1/seg" "$work/server2.log" || fail "the frame's video was not followed"
    ! grep "^GET /hls-b/" "$work/server2.log" | grep -vF "referer=[$site2/frame.htm]" ||
      fail "a request for the frame's video went without the frame as Referer"
    ;;
  followstop)
    use_session_bus
    /usr/bin/python3 "$here/fake-notifications.py" "$work/notices" "$work/notices.ready" 150 \
      2>"$work/notifier.log" &
    notifier=$!
    wait_for test -s "$work/notices.ready" || fail "the notification service did not start"
    make_two_hls 60 8
    # The best rendition of b lacks its second segment.
    rm "$work/web/hls-b/1/seg1.ts"
    make_players_page forum.htm "play('a', 'hls-a/master.m3u8');
play('b', 'hls-b/master.m3u8');"
    # Slow enough that a's follow (some 7 MB) takes half a minute or more.
    start_capture_server plain 100000
    open_page
    for tag in a b; do
      wait_for grep -q "^GET /playing?$tag " "$work/server.log" || fail "the player $tag did not play"
    done
    wait_for grep -q "hls-b/master.m3u8 not followed: .*answered 404" "$work/program.log" ||
      fail "b's follow did not fail"
    failure_told() { grep -q "^未能保存视频：$title（segment 2 of the video: .*answered 404）	" "$work/notices"; }
    wait_for failure_told || fail "no notice told of b: $(cat "$work/notices" 2>/dev/null)"
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    # a's follow is on its way: its title, how far it is, its stop link.
    list_text() { iconv -f GB18030 -t UTF-8 "$prog/Check.htm" | tr -d '\r'; }
    list_shows_follow() {
      local text
      text=$(list_text)
      grep -qx '正在获取 [0-9]\{1,2\}%' <<<"$text" && grep -qxF "$title" <<<"$text" &&
        [ "$(grep -cx '<a href="stp://[0-9]*/END/">' <<<"$text")" = 1 ]
    }
    list_shows_follow || fail "the list does not show the follow: $(list_text | sed -n '15,37p' | tr '\n' ' ')"
    screenshot following
    stamp=$(page_stamp)
    activate_link 1
    wait_for grep -q "hls-a/master.m3u8 not followed: stopped from the list" "$work/program.log" ||
      fail "the stop link did not stop the follow"
    wait_for_rescan "$stamp"
    ! listed 'stp://' || fail "the list still shows the stopped follow"
    sleep 1
    fetched=$(grep -c '^GET /hls-a/1/' "$work/server.log")
    sleep 3
    [ "$(grep -c '^GET /hls-a/1/' "$work/server.log")" = "$fetched" ] || fail "the follow fetched on after its stop"
    no_follow_scratch || fail "the follow's files were left behind"
    # What the players played stays, in the rendition they played (with
    # neither follow built, the two streams may be taken for one video, the
    # one holding the other's time kept).
    [ -n "$(recordings)" ] || fail "no recording of what was played was kept"
    while IFS= read -r file; do
      [ "$(video_height "$file")" = 180 ] || fail "$file is not the rendition played"
    done < <(recordings)
    # The stop was the user's own: no notice tells of it.
    sleep 6
    [ "$(grep -c '^未能保存' "$work/notices")" = 1 ] || fail "the notices were: $(cat "$work/notices")"
    [ "$(grep -c 'not followed' "$work/program.log")" = 2 ] || fail "not one line on each follow"
    ;;
  *)
    fail "no such case"
    ;;
esac
