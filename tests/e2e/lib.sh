# The common part of the end-to-end runs, sourced by each script of cases:
# reads the arguments, copies the program folder to a path with blanks and
# Chinese characters, and gives the helpers that start, watch and click the
# real program on a virtual display.
#
#   SCRIPT CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
set -euo pipefail
case_name=$1
program_dir=$2
artifacts=$3
source_dir=$4
make_fixture=${5:-}
here="$source_dir/tests/e2e"
# GSETTINGS_BACKEND: the file chooser keeps its settings in memory, not in
# the user's. The caches of the user's own browsers are not read (a case
# that wants some names them).
export TZ=UTC LC_ALL=C NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory TAVIKON_BROWSER_CACHES=
# Sound goes to a sink that plays to no device, as a desktop's plays to its
# own: on a machine without one, every real sink fails to open, and WebKit's
# media elements then at times never let their source go or open the next.
export GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/tavikon-e2e.XXXXXX)
chmod 755 "$work"
prog="$work/程序 my folder"
# The browser's cookies and storage go into the run's own folder, never the
# user's.
export XDG_DATA_HOME="$work/data"
# Each run is a program of its own, as where there is no session bus: the
# user's bus, and a Tavikon running on it, are out of its reach. A case that
# wants a bus runs under dbus-run-session and takes it with use_session_bus.
session_bus=${DBUS_SESSION_BUS_ADDRESS:-}
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
use_session_bus() {
  [ -n "$session_bus" ] || fail "no session bus of the run's own (run the case under dbus-run-session)"
  export DBUS_SESSION_BUS_ADDRESS=$session_bus
}
pid=
wm=
server=
server2=
clipboard=
notifier=
cleanup() {
  local p
  for p in "$pid" "$server" "$server2" "$wm" "$clipboard" "$notifier"; do
    [ -n "$p" ] || continue
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e $case_name: $*" >&2
  import -window root "$artifacts/e2e-$case_name-failed.png" 2>/dev/null || true
  # The logs of the run (the program's, its servers', the drag source's),
  # to tell a failure's cause afterwards.
  local log
  for log in "$work"/*.log "$work"/*.err; do
    if [ -f "$log" ]; then cp "$log" "$artifacts/e2e-$case_name-$(basename "$log")"; fi
  done
  [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
  dump_web_processes
  exit 1
}

# Where the program's web processes are, when gdb is there to tell: a page
# that stops short may be one whose process hangs.
dump_web_processes() {
  local child
  [ -n "$pid" ] && command -v gdb >/dev/null || return 0
  for child in $(descendants "$pid"); do
    [ "$(cat "/proc/$child/comm" 2>/dev/null)" = WebKitWebProces ] || continue
    timeout 30 gdb -p "$child" -batch -ex "thread apply all bt 12" \
      >"$artifacts/e2e-$case_name-webprocess-$child.txt" 2>&1 || true
  done
}
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

# Polls a condition for up to 20 seconds.
wait_for() {
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  return 1
}

# The ids of the windows "xdotool search ARGS" finds. A window that goes
# while xdotool looks through them (the program makes and drops helper
# windows as it starts) fails it with BadWindow, which would read as "no
# such window" and make a window that is there seem gone: it looks again.
search_windows() {
  local out
  for _ in 1 2 3 4 5; do
    out=$(xdotool search "$@" 2>&1) || true
    [[ $out == *'X Error'* ]] && continue
    grep -E '^[0-9]+$' <<<"$out" || true
    return 0
  done
  return 1
}
program_window() { search_windows --onlyvisible --name '^Tavikon$' | sed -n 1p; }
has_window() { [ -n "$(program_window)" ]; }
# A window's title, from _NET_WM_NAME: under the C locale the program runs
# in, GTK leaves a Chinese title out of WM_NAME, where xdotool looks.
window_title() {
  LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
# The main window. Its title changes while saving; the splash ("Login") has
# the same size.
main_window() {
  local id
  for id in $(search_windows --onlyvisible --classname '^tavikon$'); do
    [ "$(window_title "$id")" = Login ] && continue
    [[ $(xdotool getwindowgeometry "$id" 2>/dev/null) == *'Geometry: 550x400'* ]] && { echo "$id"; return 0; }
  done
  return 1
}
has_main_window() { [ -n "$(main_window)" ]; }
screenshot() { import -window root "$artifacts/e2e-$case_name-$1.png"; }
# The colour of one screen pixel, as "#RRGGBB".
# The screen is taken whole and cropped afterwards: import's own crop of the
# root window goes wrong while windows of another depth (menus) are about.
pixel() {
  import -window root "$work/screen.png"
  local text
  text=$(convert "$work/screen.png" -crop "1x1+$1+$2" +repage txt:-)
  if [[ $text =~ \#[0-9A-F]{6} ]]; then echo "${BASH_REMATCH[0]}"; fi
}
# Whether Weber shows a page: the middle of it (the window is centred on the
# 1024 x 768 screen) is black, as every page of the program is, where the
# window's own face is dark blue.
weber_shows_page() { [ "$(pixel 512 420)" = "#000000" ]; }

has_splash() { [ -n "$(search_windows --onlyvisible --name '^Login$')" ]; }
no_splash() { ! has_splash; }
main_window_or_no_splash() { has_main_window || no_splash; }

# The main window's top-left corner on the screen, into WX and WY.
window_origin() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
  WX=$X WY=$Y
}
window_at() { window_origin; [ "$WX,$WY" = "$1" ]; }
# Presses and releases a button (1 unless given) at a point of the skin.
click_skin() {
  window_origin
  xdotool mousemove $((WX + $1)) $((WY + $2)) sleep 0.1 click "${3:-1}"
}
# Drags the window from a point of the skin by (dx, dy) with the left button.
drag_skin() {
  window_origin
  xdotool mousemove $((WX + $1)) $((WY + $2)) sleep 0.1 mousedown 1 sleep 0.2
  local step
  for step in 1 2 3 4 5; do xdotool mousemove_relative -- $(($3 / 5)) $(($4 / 5)) sleep 0.05; done
  xdotool sleep 0.2 mouseup 1
}

# What tells one list page file from the next one written.
page_stamp() { stat -c '%i %y' "$prog/Check.htm"; }
rescanned_since() { [ "$(page_stamp)" != "$1" ]; }

# The open popup menus of the program (windows of it that are neither the
# main window nor GTK's hidden helpers), as "x y width height" lines, the
# rightmost (the newest submenu) last.
menu_windows() {
  local id X Y WIDTH HEIGHT SCREEN WINDOW
  for id in $(search_windows --onlyvisible --classname '^tavikon$'); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" -gt 50 ] && [ "$WIDTH" != 550 ]; then echo "$X $Y $WIDTH $HEIGHT"; fi
  done | sort -n
}
# The top-left corner of the first open menu, as "x,y".
menu_position() {
  local x y rest
  read -r x y rest < <(menu_windows) && [ -n "$x" ] && echo "$x,$y"
}
# Points at item INDEX (from 0) of COUNT items in the rightmost open menu.
point_menu_item() {
  local x y width height
  read -r x y width height < <(menu_windows | tail -n 1)
  xdotool mousemove $((x + width / 2)) $((y + height * (2 * $1 + 1) / (2 * $2))) sleep 0.3
}
submenu_open() { [ "$(menu_windows | wc -l)" -eq 2 ]; }
has_menu() { menu_position >/dev/null; }
# Chooses the type of item INDEX (from 0) of the nine under "下载类型" (the
# second of two items) in the popup menu of the skin, and waits for the
# rescan.
choose_type() {
  local stamp
  click_skin 150 40 3
  wait_for has_menu || fail "a right-click on the skin opened no menu"
  point_menu_item 1 2
  xdotool click 1
  wait_for submenu_open || fail "下载类型 opened no submenu"
  point_menu_item "$1" 9
  stamp=$(page_stamp)
  xdotool click 1
  wait_for_rescan "$stamp"
  wait_for no_menu || fail "the menu stayed open"
}
no_menu() { ! has_menu; }

# A line of green link text that Weber shows, the first or the last one
# (the list page's tail: "[重新搜索] [设置查找格式] [进入交流论坛]"), as
# "left right middle-y" on the screen. The pointer is moved off the page
# first, so no link is underlined.
link_line() {
  window_origin
  xdotool mousemove $((WX + 150)) $((WY + 40)) sleep 0.3
  local left=$((WX + 2)) top=$((WY + 80))
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "545x301+$left+$top" +repage txt:- | awk -F'[,:() ]+' -v ox="$left" -v oy="$top" -v which="$1" '
    /^[0-9]/ && $4 > 160 && $3 < 150 && $5 < 120 {
      if (!($2 in lo) || $1 < lo[$2]) lo[$2] = $1
      if (!($2 in hi) || $1 > hi[$2]) hi[$2] = $1
    }
    END {
      # Bands of rows holding green; a line of text is taller than 5 rows.
      step = which == "first" ? 1 : -1
      for (y = which == "first" ? 0 : 300; y >= 0 && y <= 300; y += step) {
        if (!(y in lo)) continue
        start = y; l = lo[y]; r = hi[y]
        for (; y >= 0 && y <= 300 && (y in lo); y += step) { if (lo[y] < l) l = lo[y]; if (hi[y] > r) r = hi[y] }
        if ((y - start) * step > 5) { print ox + l, ox + r, oy + int((y - step + start) / 2); exit 0 }
      }
      exit 1
    }'
}

# Serves $work/web on a free loopback port; the forum page is forum.htm.
start_server() {
  mkdir -p "$work/web"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/web" >"$work/server.out" 2>"$work/server.log" &
  server=$!
  wait_for grep -q ' port [0-9]' "$work/server.out" || fail "the web server did not start"
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | sed -n 1p)
  export TAVIKON_FORUM_URL="http://127.0.0.1:$port/forum.htm"
}
# Serves $work/web with tests/e2e/capture-server.py (over TLS with "tls", the
# certificate make_certificate made), bounded in requests and time; the rate
# (bytes a second) slows big files down, and further arguments are the
# server's own options; server_options go to the server as well. The forum
# page is forum.htm. With server_suffix set (say 2) the server listens on
# server_bind (say 127.0.0.2) instead, with the files of that suffix (port2,
# server2.log, cert2.pem, key2.pem), and no forum.
server_options=()
start_capture_server() {
  local scheme=http suffix=${server_suffix:-} address=${server_bind:-127.0.0.1}
  local options=(--max-seconds 120 --max-requests 3000 --rate "${2:-0}" --bind "$address" "${server_options[@]}"
                 "${@:3}")
  if [ "${1:-}" = tls ]; then
    scheme=https
    options+=(--tls "$work/cert$suffix.pem" "$work/key$suffix.pem")
  fi
  python3 "$here/capture-server.py" "$work/web" "$work/port$suffix" "$work/server$suffix.log" "${options[@]}" \
    2>"$work/server$suffix.err" &
  server=$!
  wait_for test -s "$work/port$suffix" || fail "the web server did not start"
  site="$scheme://$address:$(cat "$work/port$suffix")"
  [ -n "$suffix" ] || export TAVIKON_FORUM_URL="$site/forum.htm"
}
# A certificate for 127.0.0.1 that lasts a day, in $work/cert.pem and
# $work/key.pem.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null || fail "openssl made no certificate"
}
# Starts the program trusting the test's certificate, through the system's
# list of authorities, which this run alone sees with the certificate added.
start_trusting_certificate() {
  local bundle=/etc/ssl/certs/ca-certificates.crt
  cat "$work/cert.pem" "$bundle" >"$work/ca.crt"
  start unshare -m sh -c 'mount --bind "$1" "$2" && exec "$3"' sh "$work/ca.crt" "$bundle"
}
# The program's visible windows with the title $1, read as window_title
# reads it.
windows_named() {
  local id
  for id in $(search_windows --onlyvisible --classname '^tavikon$'); do
    [ "$(window_title "$id")" = "$1" ] && echo "$id"
  done
  return 0
}
forum_shown() { [ "$(pixel 512 420)" = "#808000" ]; }
server_got() { grep -q "\"GET $1 " "$work/server.log"; }

# Xvfb has no window manager; staying on top, minimising and the moves a
# window manager makes need one.
# A window manager that ends or does not come up within 20 seconds is
# started once more, its log shown: once, on a loaded machine, one never
# announced itself.
start_wm() {
  local try
  for try in 1 2; do
    HOME="$work" openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm=$!
    for _ in $(seq 200); do
      wm_announced && return 0
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    echo "e2e $case_name: window manager, try $try, did not come up" >&2
    sed 's/^/  openbox: /' "$work/wm.log" >&2
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    wm=
  done
  fail "no window manager"
}
wm_announced() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
minimised() { [[ $(xprop -id "$1" WM_STATE 2>/dev/null) == *'window state: Iconic'* ]]; }

# Waits up to 10 seconds for the program to end by itself; its status goes
# into exit_status.
wait_for_exit() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  exit_status=0
  wait "$pid" || exit_status=$?
  pid=
}

# Fills the cache from a fixture list: a name in fixtures/, or a path.
make_cache() {
  export TAVIKON_URLCACHE="$work/缓存 cache/Content.IE5"
  [ -x "$make_fixture" ] || fail "no fixture maker"
  # A folder named by TAVIKON_URLCACHE is the user's to make.
  mkdir -p "$TAVIKON_URLCACHE"
  local list=$1
  [[ $list == /* ]] || list="$here/fixtures/$list"
  "$make_fixture" "$prog/libwininet.so" "$list" || fail "could not make the fixture $1"
}

start() {
  "$@" "$prog/tavikon" >"$work/program.log" 2>&1 &
  pid=$!
}

# Compares the list page with a golden file, byte for byte, after putting the
# golden's placeholders in for what depends on the run: @CACHEDIR@ for the
# container path and cache folder, @TIME@ for the access time, which must be
# of today.
compare_page() {
  local golden=$1 actual="$work/Check.actual"
  local today
  today=$(date -u +%m/%d/%y)
  grep -q "^$today" <(tr -d '\r' <"$prog/Check.htm" | grep -E '^[0-9]{2}/[0-9]{2}/[0-9]{2}( |$)' || echo "$today") ||
    fail "an access time is not of today"
  # The page is GB18030, and so are the paths in it.
  CACHE=$(printf %s "${TAVIKON_URLCACHE:-}" | iconv -f UTF-8 -t GB18030) perl -pe '
    s/\Q$ENV{CACHE}\E\/[A-Za-z0-9]{8}/\@CACHEDIR\@/g if length $ENV{CACHE};
    s/^[0-9]{2}\/[0-9]{2}\/[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?\r$/\@TIME\@\r/;
  ' "$prog/Check.htm" >"$actual"
  if ! cmp -s "$golden" "$actual"; then
    cp "$actual" "$artifacts/e2e-$case_name-Check.htm"
    diff <(iconv -f GB18030 -t UTF-8 "$golden") <(iconv -f GB18030 -t UTF-8 "$actual") >&2 || true
    fail "Check.htm differs from $(basename "$golden") (kept as e2e-$case_name-Check.htm)"
  fi
}

# The usual run: the list page is written and the window shows it.
run_to_list_page() {
  start
  wait_for test -f "$prog/Check.htm" || fail "no Check.htm"
  wait_for has_main_window || fail "no main window"
  wait_for weber_shows_page || fail "Weber shows no page"
  sleep 0.5  # the text comes with the next paints
  screenshot list
}
# The usual run, on until the splash has gone (it lies on top for three
# seconds); the main window goes into win.
run_to_main_window() {
  run_to_list_page
  wait_for no_splash || fail "the splash did not go"
  win=$(main_window)
}

# --- The page actions ---------------------------------------------------

# The cache of the action cases: a real FLV video (made by GStreamer, so the
# preview plays it), two other listed entries and one the list leaves out;
# source URLs with "+", "%20" and an ampersand, as sites write them (the
# cache names the files after them). The left-out one is an image: every
# video and audio type is listed as the program starts.
video_url='http://v.example.com/a+b%20c/clip.flv?x=1&y=2+3'
other_urls=('http://v.example.com/first+one.flv' 'http://v.example.com/last%20one.flv')
unlisted_url='http://img.example/photo.jpg'
make_action_cache() {
  gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! \
    avenc_flv ! flvmux ! filesink location="$work/video.flv" >/dev/null 2>&1 || fail "could not make a video"
  printf '%s\t%s\t%s\n' 5000 first.flv "${other_urls[0]}" "@$work/video.flv" 'clip.flv' "$video_url" \
    3000 last.flv "${other_urls[1]}" 4096 photo.jpg "$unlisted_url" >"$work/fixture.txt"
  make_cache "$work/fixture.txt"
}
# Starts the program on the action cache and waits for its list page, with
# the splash gone (it lies on top for three seconds); the main window goes
# into win.
start_on_action_cache() {
  make_action_cache
  run_to_main_window
}
# Whether the preview plays the video: its colour bars show, among them the
# magenta one, a colour no page of the program has.
video_shows() {
  import -window root "$work/screen.png"
  [ "$(convert "$work/screen.png" -fuzz 12% -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:mean>0.002]' info:)" = 1 ]
}
# The cached copy of the video.
cached_video() { find "$TAVIKON_URLCACHE" -name 'clip*.flv' | sed -n 1p; }
# The number of the video entry's n-th link (1 to 5: the entry line,
# preview, save, delete, the source URL) among the links of the list page;
# each entry has five, in the order the cache gives the entries. The entry
# is the one of the file named $2 (clip[1].flv unless given).
video_link() {
  iconv -f GB18030 -t UTF-8 "$prog/Check.htm" | tr -d '\r' |
    awk -v n="$1" -v name="${2:-clip[1].flv}" '$0 == "<tr><td>" { entries++ } entries && $0 == name { print 5 * (entries - 1) + n; exit }'
}
title_is() { [ "$(window_title "$win")" = "$1" ]; }
# The program's first shown window with this title.
window_named() { windows_named "$1" | sed -n 1p; }
has_window_named() { [ -n "$(window_named "$1")" ]; }

# Activates the n-th link of the page on show with the keyboard, as a user
# would: from the top of a freshly shown page, Tab n times, then Enter.
activate_link() {
  [[ $1 =~ ^[0-9]+$ ]] || fail "no such link"
  xdotool windowfocus --sync "$win"
  [ "$1" -eq 0 ] || xdotool key --delay 60 --repeat "$1" Tab
  sleep 0.3
  xdotool key Return
}
# The processing page's notice stands in Copying.htm, and Weber shows it.
wait_for_page_file() { wait_for test -f "$prog/$1" || fail "no $1"; }

# Answers the question before a delete with a click on Yes, the right one
# of the two buttons along the box's bottom edge.
answer_yes() {
  wait_for has_window_named '删除前询问' || fail "no question before the delete"
  sleep 0.3
  screenshot question
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(window_named '删除前询问')")"
  xdotool mousemove --sync $((X + WIDTH * 3 / 4)) $((Y + HEIGHT - 12)) click 1
}

# Puts a target name into the save dialog and saves. The dialog reads its
# folder first; keys typed before it is done may go astray. The name is
# pasted from the clipboard: typing a character that has no key on the
# keyboard map makes xdotool remap a key for it, and on a loaded machine the
# dialog may read the key before the new map and lose the character.
save_as() {
  wait_for has_window_named '保存' || fail "no save dialog"
  sleep 1
  local dialog
  dialog=$(window_named '保存')
  printf %s "$1" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
  clipboard=$!
  # xclip takes the clipboard a moment after it starts; until then a paste
  # gives what it held before.
  wait_for clipboard_holds "$1" || fail "the clipboard never held $1"
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool key ctrl+v
  sleep 0.3
  xdotool key Return
  wait_for dialog_closed || fail "the save dialog did not take the name $1"
}
dialog_closed() { ! has_window_named '保存'; }
clipboard_holds() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

# Fails when a file newer than $1 lies in the run's folder outside the places
# the program keeps files in (the URL cache, the program folder, the cache
# home with its private folders, the browser's data) and the run's own.
no_files_outside_the_cache_since() {
  local stray
  stray=$(find "$work" -newer "$1" -type f ! -path "$TAVIKON_URLCACHE/*" ! -path "$prog/*" ! -path "$work/xdg/*" \
    ! -path "$XDG_RUNTIME_DIR/*" \
    ! -path "$XDG_DATA_HOME/*" ! -name 'server.*' ! -name program.log ! -name 'screen.png' ! -name port \
    ! -name 'Check.actual')
  [ -z "$stray" ] || fail "files outside the cache: $stray"
}
# Whether the container (read by msiecfexport) holds an entry for a URL.
# Every helper and case takes a command's output whole before matching it:
# grep -q (or head) would stop reading at the first match, and pipefail would
# count the writer's broken pipe as a failure.
in_container() {
  local entries
  entries=$(msiecfexport "$TAVIKON_URLCACHE/index.dat" 2>/dev/null) || fail "msiecfexport cannot read the container"
  grep -qxF "Location		: $1" <<<"$entries"
}
# Waits for a rescan: a list page written since the stamp (page_stamp), and
# shown.
wait_for_rescan() {
  wait_for rescanned_since "$1" || fail "no rescan"
  wait_for weber_shows_page || fail "Weber shows no page after the rescan"
}
listed() { grep -qF "$1" <<<"$(iconv -f GB18030 -t UTF-8 "$prog/Check.htm")"; }
# On the preview page of the action cache's video (its cached copy kept as
# $work/video.cached): save-and-delete to $work/saved/kept.flv, then the
# saved file equals the cached one, the video's entry is gone from the
# container and the rescanned list, and every other entry stays.
save_and_delete_from_preview() {
  local stamp url
  stamp=$(page_stamp)
  activate_link 0  # [保存并删除]: the preview page opens at it
  save_as "$work/saved/kept.flv"
  wait_for_rescan "$stamp"
  cmp "$work/video.cached" "$work/saved/kept.flv" || fail "the saved file differs from the cached one"
  ! in_container "$video_url" || fail "the saved video's entry is still in the cache"
  for url in "${other_urls[@]}" "$unlisted_url"; do in_container "$url" || fail "$url was deleted"; done
  ! listed 'clip[1].flv' || fail "the rescanned list still shows the video"
}

# --- The web pages ------------------------------------------------------

# The places of the cases whose pages play video: the URL cache and the
# program's cache home in the run's folder, no shader cache kept, the pages'
# folder; the title the pages bear.
use_video_places() {
  export TAVIKON_URLCACHE="$work/缓存 cache/Content.IE5" XDG_CACHE_HOME="$work/xdg"
  export MESA_SHADER_CACHE_DISABLE=true MESA_GLSL_CACHE_DISABLE=true
  mkdir -p "$TAVIKON_URLCACHE" "$work/web"
  title='某视频标题'
}

# Starts the program (trusting the test's certificate with "tls") and opens
# the page.
open_page() {
  if [ "${1:-}" = tls ]; then start_trusting_certificate; else start; fi
  wait_for test -f "$prog/Check.htm" || fail "no Check.htm"
  wait_for has_main_window || fail "no main window"
  wait_for no_splash || fail "the splash did not go"
  win=$(main_window)
  click_skin 297 26
  wait_for grep -q "^GET /forum.htm " "$work/server.log" || fail "the page was not asked for"
}

# Lists every type of file: the popup menu's "下载类型" > its last item,
# "全部文件".
list_all_types() {
  local stamp x y width height
  stamp=$(page_stamp)
  click_skin 150 40 3
  wait_for has_menu || fail "a right-click on the skin opened no menu"
  point_menu_item 1 2
  wait_for submenu_open || fail "the type menu did not open"
  read -r x y width height < <(menu_windows | tail -n 1)
  xdotool mousemove $((x + width / 2)) $((y + height - 12)) sleep 0.3 click 1
  wait_for_rescan "$stamp"
}

cp -r "$program_dir/." "$prog/"
# The program folder as the build makes it: without the page files that a
# run of the program may have left in it.
rm -f "$prog/Check.htm" "$prog/View.htm" "$prog/Copying.htm"
