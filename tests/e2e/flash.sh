#!/usr/bin/env bash
# End-to-end runs of Flash movies through Ruffle in the real program (run it
# inside with-xvfb.sh): a movie made by ffmpeg plays in the preview page of a
# cached .swf, and in a web page from a loopback server.
#
#   flash.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
#
# Cases: flashpreview (the type menu on SWF, then the preview of the cached
# movie), flashweb (the forum page of a loopback server with the movie in an
# embed element), flashwebcached (then, with the type menu on SWF, the list
# shows that movie: it needs the window to catch what its pages load into the
# URL cache), flashnoruffle (the program folder without Ruffle: the preview's
# box shows a notice, and the program runs on).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A Flash movie with the video in it, whose every frame differs from the one
# before (ffmpeg's test pattern has a running counter and a moving gradient).
make_movie() {
  ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -t 30 -c:v flv1 -f swf "$1" ||
    fail "ffmpeg could not make a movie"
}

# The part of the screen that changed between two screenshots half a second
# apart, as "WIDTHxHEIGHT+X+Y"; nothing when nothing changed. The pointer is
# kept off the page, so nothing but a movie moves.
changed_area() {
  import -window root "$work/before.png"
  sleep 0.5
  import -window root "$work/after.png"
  convert "$work/before.png" "$work/after.png" -compose difference -composite -threshold 10% -trim \
    -format '%wx%h%O' info: 2>/dev/null | grep -v '^1x1' || true
}
# Whether the movie plays inside a box no larger than WIDTH x HEIGHT: its test
# pattern shows (the magenta bar: Ruffle's own splash has none), and the
# changed area is there and lies within a box of that size.
movie_moves_within() {
  local area width height
  video_shows || return 1
  area=$(changed_area)
  [ -n "$area" ] || return 1
  IFS='x+' read -r width height _ <<<"$area"
  echo "$area" >"$work/moving.txt"
  [ "$width" -ge 20 ] && [ "$height" -ge 20 ] && [ "$width" -le "$1" ] && [ "$height" -le "$2" ]
}
# Ruffle under software rendering takes seconds to its first frame, and more
# on a loaded machine: up to 90 seconds.
wait_for_movie() {
  for _ in $(seq 90); do
    movie_moves_within "$1" "$2" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.5
  done
  return 1
}

# Chooses the type "Flash文件" (the second of nine) and waits for the rescan.
choose_swf_type() { choose_type 1; }

# The cache holds the movie; the program lists it under the SWF type, and the
# preview page of it is shown.
preview_movie() {
  make_movie "$work/movie.swf"
  printf '%s\t%s\t%s\n' "@$work/movie.swf" movie.swf 'http://f.example/flash/movie.swf?v=1' >"$work/fixture.txt"
  make_cache "$work/fixture.txt"
  run_to_main_window
  choose_swf_type
  listed 'movie[1].swf' || fail "the list does not show the movie"
  # The entry's preview link: the second of its five.
  activate_link 2
  wait_for_page_file View.htm
  grep -qaF '<embed src="'"$(find "$TAVIKON_URLCACHE" -name 'movie*.swf' | iconv -f UTF-8 -t GB18030)" "$prog/View.htm" ||
    fail "the preview page does not name the movie"
  window_origin
  xdotool mousemove $((WX + 150)) $((WY + 40))
}

# The forum page of a loopback server, with the movie in an embed element,
# opened by the forum badge; the movie plays there, fetched from the server.
play_web_page_movie() {
  start_server
  make_movie "$work/web/movie.swf"
  printf '<html><body style="background:#000"><p style="color:#fff">Flash</p>%s</body></html>' \
    '<embed src="movie.swf" width="320" height="240">' >"$work/web/forum.htm"
  export TAVIKON_URLCACHE="$work/缓存 cache/Content.IE5"
  mkdir -p "$TAVIKON_URLCACHE"
  run_to_main_window
  click_skin 297 26  # the forum badge
  wait_for server_got /forum.htm || fail "the page was not asked for"
  window_origin
  xdotool mousemove $((WX + 150)) $((WY + 40))
  wait_for_movie 320 240 || { screenshot still; fail "the web page's movie does not move"; }
  server_got /movie.swf || fail "the movie was not fetched from the server"
  screenshot playing
}

case "$case_name" in
  flashpreview)
    preview_movie
    wait_for_movie 280 210 || { screenshot still; fail "the preview's movie does not move"; }
    screenshot playing
    ;;
  flashweb)
    play_web_page_movie
    ;;
  flashwebcached)
    # The movie a web page played lands in the URL cache: with the type menu
    # on SWF, the list shows it.
    play_web_page_movie
    choose_swf_type
    listed "http://127.0.0.1:$port/movie.swf" || fail "the list does not show the movie the page played"
    screenshot listed
    ;;
  flashnoruffle)
    rm -r "$prog/ruffle"
    preview_movie
    # The notice's dark box stands where the movie would play.
    notice_shown() { window_origin; [ "$(pixel $((WX + 275)) $((WY + 130)))" = "#202020" ]; }
    wait_for notice_shown || fail "the movie's box shows no notice"
    screenshot notice
    # A movie would change a box; GTK's overlay scrollbar fading at Weber's
    # edge changes only a thin strip.
    area=$(changed_area)
    if [ -n "$area" ]; then
      IFS='x+' read -r width height _ <<<"$area"
      [ "$width" -lt 20 ] || [ "$height" -lt 20 ] || fail "something moves without Ruffle ($area)"
    fi
    ;;
  *)
    fail "unknown case"
    ;;
esac
