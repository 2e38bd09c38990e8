#!/usr/bin/env bash
# End-to-end runs of the program among the desktop's windows and services
# (run inside with-xvfb.sh; singlewindow and notify under dbus-run-session
# as well, each with a session bus of its own):
#   fullscreen    a page's button asks for fullscreen: the page's video
#                 covers the screen; Esc, and the second time the page's own
#                 exitFullscreen(), bring the skin back where it was, the page
#                 scrolled as it was (a bare X server, no window manager)
#   fullscreenwm  the same under a window manager (openbox)
#   singlewindow  a later start with an address opens it in the running
#                 window, one without brings the minimised window back; an
#                 address that is no web page's, handed over on the bus by
#                 another program, does nothing
#   notify        a video the browser keeps is told by a desktop notice (none
#                 while no notification service runs); a click on the notice
#                 brings the minimised window back with a fresh list
#
#   desktop.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The name the program holds on the session bus: the menu entry's.
app_id=$(basename "$(echo "$program_dir"/../desktop/share/metainfo/*.metainfo.xml)" .metainfo.xml)

# The share of the screen that the test picture (magenta) covers.
picture_share() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -fuzz 15% -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:mean]' info:
}
picture_covers() { awk -v share="$(picture_share)" 'BEGIN { exit !(share >= 0.9) }'; }
picture_plays() { awk -v share="$(picture_share)" 'BEGIN { exit !(share > 0.01 && share < 0.5) }'; }
# The page's lower part, cyan, fills Weber only while the page is scrolled
# past its yellow top.
scrolled_down() { [ "$(pixel $((WX + 400)) $((WY + 300)))" = "#00FFFF" ]; }
window_back() { has_main_window && window_at "$WX,$WY"; }
kept() { [ -f "$TAVIKON_URLCACHE/index.dat" ] && in_container "$1"; }
not_minimised() { ! minimised "$win"; }

# A page 3000 pixels high, scrolled past its first 1000 as it loads: a
# button that asks for its video (a magenta test picture) in fullscreen, and
# the key "x" that leaves fullscreen through the page.
make_fullscreen_page() {
  ffmpeg -loglevel error -f lavfi -i "color=c=magenta:size=320x240:rate=25" -t 60 -c:v libx264 -pix_fmt yuv420p \
    "$work/web/picture.mp4" || fail "ffmpeg made no video"
  cat >"$work/web/page.html" <<'PAGE'
<html><head><title>video</title></head>
<body style="margin:0;background:#808000">
<div style="height:1000px;background:#ffff00"></div>
<div style="height:2000px;background:#00ffff">
<button style="display:block;width:200px;height:60px" onclick="document.getElementById('v').requestFullscreen()">full</button>
<video id="v" src="picture.mp4" autoplay muted loop width="160" height="120"></video></div>
<script>
window.scrollTo(0, 1000);
document.onkeydown = function (e) { if (e.key === 'x') document.exitFullscreen(); };
</script></body></html>
PAGE
}
# Presses the page's button (its middle, at the top-left of Weber) and waits
# for the picture to cover the screen.
ask_for_fullscreen() {
  xdotool mousemove $((WX + 2 + 100)) $((WY + 80 + 30)) sleep 0.2 click 1
  wait_for picture_covers || fail "the video does not cover the screen ($(picture_share) of it)"
}
# After fullscreen: the skin where it was, at its size, on the same page,
# scrolled as it was.
check_skin_back() {
  wait_for window_back || fail "the skin did not come back at $WX,$WY"
  wait_for scrolled_down || fail "the page is not scrolled as it was"
  ! picture_covers || fail "the picture still covers the screen"
}

# Starts the program on the page at $1 and waits for its main window.
start_showing() {
  "$prog/tavikon" "$1" >"$work/program.log" 2>&1 &
  pid=$!
  wait_for has_main_window || fail "no main window"
  wait_for no_splash || fail "the splash did not go"
  win=$(main_window)
}

case "$case_name" in
  fullscreen | fullscreenwm)
    [ "$case_name" = fullscreen ] || start_wm
    make_cache OneEntry.txt
    start_server
    make_fullscreen_page
    start_showing "http://127.0.0.1:$port/page.html"
    window_origin
    wait_for scrolled_down || fail "the page is not shown scrolled"
    wait_for picture_plays || fail "the page's video does not play"
    screenshot page

    ask_for_fullscreen
    screenshot fullscreen
    xdotool key Escape
    check_skin_back
    screenshot restored

    # Once more, out through the page's own exitFullscreen().
    ask_for_fullscreen
    xdotool key x
    check_skin_back
    ;;
  singlewindow)
    use_session_bus
    start_wm
    make_cache OneEntry.txt
    start_server
    printf '%s\n' '<html><body style="margin:0;background:#808000">page</body></html>' >"$work/web/page.html"
    run_to_main_window
    timeout 20 "$prog/tavikon" "http://127.0.0.1:$port/page.html" >"$work/second.log" 2>&1 ||
      fail "the second start ended with status $?: $(cat "$work/second.log")"
    wait_for server_got /page.html || fail "the running window was not handed the address"
    wait_for forum_shown || fail "the running window does not show the page"
    [ "$(xdotool search --onlyvisible --classname '^tavikon$' | wc -l)" -eq 1 ] || fail "a second window opened"
    screenshot opened

    # The menu entry's start without an address brings the window back.
    click_skin 520 15
    wait_for minimised "$win" || fail "the window did not minimise"
    timeout 20 "$prog/tavikon" >>"$work/second.log" 2>&1 || fail "the bare second start ended with status $?"
    wait_for not_minimised || fail "the window did not come back"
    forum_shown || fail "the page went"
    screenshot raised

    # Another program on the bus hands over what the command line refuses:
    # a command link (delete all) does nothing.
    stamp=$(page_stamp)
    /usr/bin/python3 - "$app_id" <<'CALL' || fail "the hand-over call failed"
import sys
import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
app_id = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync(app_id, '/' + app_id.replace('.', '/'), 'org.gtk.Actions', 'Activate',
              GLib.Variant('(sava{sv})', ('another-start', [GLib.Variant('as', ['dal://x/END/'])], {})),
              None, Gio.DBusCallFlags.NONE, 5000, None)
CALL
    sleep 2
    in_container 'http://video.example.com/media/clip.flv?id=42&fmt=flv' || fail "a handed-over command link deleted"
    [ "$(page_stamp)" = "$stamp" ] || fail "a handed-over command link rescanned"
    forum_shown || fail "a handed-over command link left the page"
    ;;
  notify)
    use_session_bus
    start_wm
    export TAVIKON_URLCACHE="$work/缓存 cache/Content.IE5" XDG_CACHE_HOME="$work/xdg"
    mkdir -p "$TAVIKON_URLCACHE" "$work/web"
    # Two videos of 1.3 MB, one on each page, and a smaller one that is no
    # news.
    head -c 1300000 /dev/urandom >"$work/web/one.flv"
    head -c 1300000 /dev/urandom >"$work/web/two.flv"
    head -c 600000 /dev/urandom >"$work/web/small.flv"
    printf '%s\n' '<html><body><video src="one.flv" autoplay muted></video></body></html>' >"$work/web/one.htm"
    printf '%s\n' '<html><body><video src="two.flv" autoplay muted></video>' \
      '<video src="small.flv" autoplay muted></video></body></html>' >"$work/web/forum.htm"
    start_capture_server
    start_showing "$site/one.htm"
    # No notification service: the video is kept, and nobody is told.
    wait_for kept "$site/one.flv" || fail "the first video was not kept"
    sleep 3  # past the second that a notice waits for others

    /usr/bin/python3 "$here/fake-notifications.py" "$work/notices" "$work/notices.ready" 120 \
      2>"$work/notifier.log" &
    notifier=$!
    wait_for test -s "$work/notices.ready" || fail "the notification service did not start"
    click_skin 297 26
    wait_for kept "$site/small.flv" || fail "the small video was not kept"
    wait_for test -s "$work/notices" || fail "no notice came"
    sleep 7
    expected=$(printf '已保存视频：two.flv（1.3 MB）\t\tdefault,\tTavikon')
    [ "$(cat "$work/notices")" = "$expected" ] || fail "the notices were: $(cat "$work/notices")"
    ! grep -q 'notification' "$work/program.log" || fail "the program complained: $(cat "$work/program.log")"

    # A type that leaves the video out is chosen: "MP3音频文件" (the fourth
    # of nine).
    choose_type 3
    ! listed 'two[1].flv' || fail "the list of MP3 files names the video"

    # The click brings the window back, with a list that holds the video.
    click_skin 520 15
    wait_for minimised "$win" || fail "the window did not minimise"
    stamp=$(page_stamp)
    kill -USR1 "$notifier"
    wait_for not_minimised || fail "the click on the notice did not bring the window back"
    wait_for_rescan "$stamp"
    listed 'two[1].flv' || fail "the fresh list does not name the kept video"
    screenshot list
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
