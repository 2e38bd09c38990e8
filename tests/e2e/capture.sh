#!/usr/bin/env bash
# End-to-end runs of what the window's browser keeps in the URL cache, with
# web pages from a loopback server of the test's own (capture-server.py):
#   capture      the forum page plays a video; refresh lists it; preview and
#                save it; the container holds the page and its parts
#   capturestop  the video is left after a second; the whole file is kept
#   capturetls   the same page over HTTPS, with a certificate the test makes
#                and trusts for this run only
#   capturebad   hostile answers, long URLs and strange names leave nothing
#                half kept and no file outside the cache
#   capturestall four videos of one host stall; a fifth from another host is
#                kept meanwhile, the stalled ones give up, and closing the
#                window while they run ends the program within a second
#   capturekeep  in a cache with room for the video and 200 KB, the video
#                played stays when a page of images passes the limit; the
#                older images go
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

export TAVIKON_URLCACHE="$work/缓存 cache/Content.IE5" XDG_CACHE_HOME="$work/xdg"
# The web process's renderer would keep shaders there too, and may still be
# writing them while the run's folder is removed.
export MESA_SHADER_CACHE_DISABLE=true MESA_GLSL_CACHE_DISABLE=true
mkdir -p "$TAVIKON_URLCACHE" "$work/web"

# The forum page: a video that plays by itself, an image and a script. The
# video is $1 seconds long at the bit rate $2; noise keeps it from being
# smaller.
make_site() {
  ffmpeg -loglevel error -f lavfi -i "smptebars=size=320x240:rate=25" -t "$1" -vf noise=alls=20:allf=t \
    -c:v flv1 -b:v "$2" -f flv \
    "$work/web/video.flv" || fail "ffmpeg made no video"
  convert -size 8x8 xc:'#204080' "$work/web/image.png"
  echo 'document.title = "forum";' >"$work/web/script.js"
  cat >"$work/web/forum.htm" <<'PAGE'
<html><head><script src="script.js"></script></head>
<body style="margin:0;background:#808000"><img src="image.png">
<video src="video.flv" autoplay muted width="320" height="240"></video></body></html>
PAGE
}

# Whether the test video shows: the magenta bar of its colour bars, a colour
# no page of the program has.
bars_show() {
  import -window root "$work/screen.png"
  [ "$(convert "$work/screen.png" -fuzz 8% -fill black +opaque '#BF00BF' -fill white -opaque '#BF00BF' \
    -format '%[fx:mean>0.002]' info:)" = 1 ]
}
served() { grep -q "^GET $1 " "$work/server.log"; }

# Presses the refresh hot spot until the list names the file, for up to
# $2 seconds.
refresh_until_listed() {
  local end=$((SECONDS + $2)) stamp
  while ((SECONDS < end)); do
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    listed "$1" && return 0
    sleep 1
  done
  fail "the list never named $1"
}
no_files_in() { [ -z "$(find "$1" -type f 2>/dev/null)" ]; }
cached_file() { find "$TAVIKON_URLCACHE" -name "$1" | sed -n 1p; }

# Forum badge, the video plays, refresh lists it, and the cached copy is the
# server's file.
play_and_list() {
  run_to_main_window
  click_skin 297 26
  wait_for served /forum.htm || fail "the forum page was not asked for"
  wait_for bars_show || fail "the forum's video does not play"
  screenshot playing
}

# The entries and header texts msiecfexport reads from the container.
check_container() {
  local entries url
  entries=$(msiecfexport "$TAVIKON_URLCACHE/index.dat" 2>/dev/null) || fail "msiecfexport cannot read the container"
  printf '%s\n' "$entries" >"$artifacts/e2e-$case_name-msiecfexport.txt"
  for url in forum.htm image.png script.js video.flv; do
    in_container "$site/$url" || fail "the container has no entry for $url"
  done
  # This msiecfexport does not print the header texts: they are read from
  # the index's records, each right after its status line.
  local type
  for type in text/html image/png application/javascript video/x-flv; do
    LC_ALL=C grep -aq $'HTTP/1.1 200 OK\r\nContent-Type: '"$type"$'\r\n' "$TAVIKON_URLCACHE/index.dat" ||
      fail "no header text with $type"
  done
}

case "$case_name" in
  capture)
    make_site 3 400k
    start_capture_server
    play_and_list
    refresh_until_listed 'video[1].flv' 20
    cmp "$(cached_file 'video\[1\].flv')" "$work/web/video.flv" || fail "the cached video differs from the served one"
    screenshot listed
    check_container

    activate_link "$(video_link 2 'video[1].flv')"  # [预览]
    wait_for_page_file View.htm
    wait_for bars_show || fail "the preview shows no video"
    screenshot preview

    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    mkdir "$work/saved"
    activate_link "$(video_link 3 'video[1].flv')"  # [保存这个视频]
    save_as "$work/saved/我的视频.flv"
    wait_for title_is '保存完毕' || fail "the title never read 保存完毕"
    cmp "$work/web/video.flv" "$work/saved/我的视频.flv" || fail "the saved file differs from the served one"
    screenshot saved
    ;;
  capturekeep)
    make_site 3 400k
    # When the video has played, the page goes on to ten images of some
    # 40 KB each, more than the limit leaves beside the video.
    for i in $(seq 0 9); do convert -size 110x110 xc: +noise Random "$work/web/img$i.png"; done
    cat >"$work/web/forum.htm" <<'PAGE'
<html><body style="margin:0"><img src="image.png">
<video src="video.flv" autoplay muted width="320" height="240" onended="location = 'images.htm'"></video></body></html>
PAGE
    printf '<html><body>%s</body></html>\n' "$(for i in $(seq 0 9); do printf '<img src="img%d.png">' "$i"; done)" \
      >"$work/web/images.htm"
    # A container with one entry, its limit (the header's 64-bit number at
    # byte 48) room for the video and 200,000 bytes.
    make_cache OneEntry.txt
    limit=$(($(stat -c %s "$work/web/video.flv") + 200000))
    perl -e 'open(my $f, "+<", $ARGV[0]) or die; seek($f, 48, 0); print $f pack("Q<", $ARGV[1])' \
      "$TAVIKON_URLCACHE/index.dat" "$limit" || fail "could not set the cache's limit"
    start_capture_server
    run_to_main_window
    click_skin 297 26
    wait_for served /img9.png || fail "the page of images was not loaded"
    # Its images are kept as they come; the last one shows they all were.
    # (Ten large images are committed one after another: on two busy cores
    # that may take longer than one wait.)
    wait_for in_container "$site/img9.png" || wait_for in_container "$site/img9.png" ||
      fail "the images were not kept"
    in_container "$site/video.flv" || fail "the video played went when the images came"
    cmp "$(cached_file 'video\[1\].flv')" "$work/web/video.flv" || fail "the cached video differs from the served one"
    in_container 'http://video.example.com/media/clip.flv?id=42&fmt=flv' && fail "nothing went for the images"
    in_container "$site/img0.png" && fail "the oldest image stayed past the limit"
    refresh_until_listed 'video[1].flv' 20
    screenshot listed
    ;;
  capturestop)
    # Until the user has left the page, the server holds back the second
    # half of the video from the program's own fetch (the player has it at
    # once), so the fetch cannot be whole then, however long the first
    # picture takes. The server lasts as long as the case may.
    make_site 6 1000k
    start_capture_server plain 0 --gate "$work/gate" --max-seconds 280
    play_and_list
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for_rescan "$stamp"
    [ ! -s "$(cached_file 'video\[1\].flv')" ] || fail "the video was whole before the user left it"
    touch "$work/gate"
    refresh_until_listed 'video[1].flv' 150
    cmp "$(cached_file 'video\[1\].flv')" "$work/web/video.flv" || fail "the cached video is not the whole file"
    [ "$(grep -c '^GET /video.flv 200 $' "$work/server.log")" -ge 1 ] || fail "the video was not fetched whole"
    screenshot listed
    ;;
  capturetls)
    make_certificate
    make_site 3 400k
    start_capture_server tls
    start_trusting_certificate
    wait_for test -f "$prog/Check.htm" || fail "no Check.htm"
    wait_for has_main_window || fail "no main window"
    wait_for no_splash || fail "the splash did not go"
    win=$(main_window)
    click_skin 297 26
    wait_for served /forum.htm || fail "the forum page was not asked for"
    wait_for bars_show || fail "the forum's video does not play"
    refresh_until_listed 'video[1].flv' 20
    cmp "$(cached_file 'video\[1\].flv')" "$work/web/video.flv" || fail "the cached video differs from the served one"
    check_container
    ;;
  capturebad)
    make_site 1 200k
    long="/long/$(head -c 100000 /dev/zero | tr '\0' a).flv"
    # One server's fetches run one after another: the stalled one comes last,
    # so it holds up none of the others.
    names=(huge-header.flv nul.flv no-type.flv short.flv range.flv refused.flv no-store.png
           '..%2F..%2F..%2Fescape.flv' 'a%5C..%5C..%5Cback.flv' '%E8%A7%86%E9%A2%91.flv' '.%2E' 'dir/..%2f.flv'
           stall.flv)
    {
      echo '<html><body style="margin:0;background:#808000">'
      for name in "${names[@]}"; do echo "<embed src=\"/hostile/$name\">"; done
      echo "<img src=\"/hostile/no-store.png\"><video src=\"/hostile/range.flv\" autoplay muted></video>"
      echo "<script>fetch('$long').catch(() => {});</script></body></html>"
    } >"$work/web/forum.htm"
    start_capture_server
    run_to_main_window
    click_skin 297 26
    wait_for served /forum.htm || fail "the forum page was not asked for"
    wait_for served /hostile/no-type.flv || fail "the embeds were not fetched"
    wait_for grep -q 'short.flv not kept' "$work/program.log" || fail "the cut-short video was not reported"
    wait_for grep -q 'refused.flv not kept.*403' "$work/program.log" || fail "the refused video was not reported"
    wait_for served /hostile/stall.flv || fail "the last video was never fetched"
    sleep 2
    kill -0 "$pid" || fail "the program ended"
    entries=$(msiecfexport "$TAVIKON_URLCACHE/index.dat" 2>/dev/null) || fail "msiecfexport cannot read the container"
    printf '%s\n' "$entries" >"$artifacts/e2e-$case_name-msiecfexport.txt"
    for kept in huge-header.flv no-type.flv '%E8%A7%86%E9%A2%91.flv'; do
      grep -qF "/hostile/$kept" <<<"$entries" || fail "$kept was not kept"
    done
    for left in nul.flv short.flv range.flv refused.flv stall.flv no-store.png long/; do
      ! grep -qF "$left" <<<"$entries" || fail "$left was kept"
    done
    # Every file the capture made lies in a cache folder of the container.
    no_files_outside_the_cache_since "$work/web/forum.htm"
    [ -z "$(find "$TAVIKON_URLCACHE" -mindepth 2 -type d)" ] || fail "a folder inside a cache folder"
    screenshot bad
    # The stalled fetch is still running; closing the window ends it, and
    # nothing of it stays.
    click_skin 520 50
    wait_for_exit
    # WebKit's network process lets go of the download a moment later.
    wait_for no_files_in "$work/xdg/tavikon" || fail "bodies in progress were left behind: $(find "$work/xdg/tavikon" -type f)"
    ;;
  capturestall)
    make_site 1 200k
    # Stalled fetches give up after 3 seconds instead of 30.
    export TAVIKON_TEST_STALL_SECONDS=3
    python3 "$here/capture-server.py" "$work/web" "$work/port2" "$work/server2.log" --bind 127.0.0.2 \
      --max-seconds 120 --max-requests 100 2>"$work/server2.err" &
    server2=$!
    wait_for test -s "$work/port2" || fail "the second web server did not start"
    other="http://127.0.0.2:$(cat "$work/port2")"
    {
      echo '<html><body style="margin:0;background:#808000">'
      for n in 1 2 3 4; do echo "<embed src=\"/hostile/$n/stall.flv\">"; done
      echo "<embed src=\"$other/video.flv\"></body></html>"
    } >"$work/web/forum.htm"
    start_capture_server
    run_to_main_window
    click_skin 297 26
    wait_for served /hostile/1/stall.flv || fail "the stalled videos were not fetched"
    refresh_until_listed 'video[1].flv' 20
    in_container "$other/video.flv" || fail "the other host's video is not in the container"
    wait_for grep -q 'stall.flv not kept in the cache: nothing came for 3 seconds' "$work/program.log" ||
      fail "the stalled fetch did not give up"
    wait_for served /hostile/2/stall.flv || fail "the next stalled video never had its turn"
    screenshot listed
    # Fetches are running; the program still ends within a second.
    click_skin 520 50
    closed=$(date +%s%N)
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    ended=$(date +%s%N)
    kill -0 "$pid" 2>/dev/null && fail "the program did not end within two seconds of the close"
    ((ended - closed < 1000000000)) || fail "the program took $(((ended - closed) / 1000000)) ms to end"
    wait_for_exit
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
