#!/usr/bin/env bash
# One end-to-end run of the real program on a virtual display (run it inside
# with-xvfb.sh): the program folder is copied to a path with blanks and
# Chinese characters and started there, on a URL cache made for the case, and
# what it shows and writes is checked.
#
#   e2e.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
#
# Cases: empty (a TAVIKON_URLCACHE folder that does not exist), one (one
# listed entry), mixed (entries of several kinds), nolibrary (the program
# folder without the URL-cache library), readonly (a program folder the list
# page cannot be written into); and the page actions, each started from the
# keyboard in the page: preview (a real video in the preview page), save,
# saveanddelete (from the preview page), delete (a source URL with "+" and
# "%20"), deleteall; splash (the splash on top, then the main
# window; moving and minimising under a window manager), hotspots (the skin's
# buttons and the list page's links, with a forum page from a loopback web
# server), menu (the popup menu's type choice, and moving the window without
# a window manager). Screenshots land in ARTIFACTS_DIR.
set -euo pipefail
case_name=$1
program_dir=$2
artifacts=$3
source_dir=$4
make_fixture=${5:-}
here="$source_dir/tests/e2e"
# GSETTINGS_BACKEND: the file chooser keeps its settings in memory, not in
# the user's.
export TZ=UTC LC_ALL=C NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/tavikon-e2e.XXXXXX)
chmod 755 "$work"
prog="$work/程序 my folder"
pid=
wm=
server=
cleanup() {
  local p
  for p in "$pid" "$server" "$wm"; do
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
  [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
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

program_window() { xdotool search --onlyvisible --name '^Tavikon$' 2>/dev/null | head -n 1; }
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
  for id in $(xdotool search --onlyvisible --classname '^tavikon$' 2>/dev/null); do
    [ "$(window_title "$id")" = Login ] && continue
    xdotool getwindowgeometry "$id" | grep -q 'Geometry: 550x400' && { echo "$id"; return 0; }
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
  convert "$work/screen.png" -crop "1x1+$1+$2" +repage txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1
}
# Whether Weber shows a page: the middle of it (the window is centred on the
# 1024 x 768 screen) is black, as every page of the program is, where the
# window's own face is dark blue.
weber_shows_page() { [ "$(pixel 512 420)" = "#000000" ]; }

has_splash() { [ -n "$(xdotool search --onlyvisible --name '^Login$' 2>/dev/null)" ]; }
no_splash() { ! has_splash; }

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
  for id in $(xdotool search --onlyvisible --classname '^tavikon$' 2>/dev/null); do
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
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | head -n 1)
  export TAVIKON_FORUM_URL="http://127.0.0.1:$port/forum.htm"
}
# The program's visible windows with the title $1, read as window_title
# reads it.
windows_named() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^tavikon$' 2>/dev/null); do
    [ "$(window_title "$id")" = "$1" ] && echo "$id"
  done
  return 0
}
forum_shown() { [ "$(pixel 512 420)" = "#808000" ]; }
server_got() { grep -q "\"GET $1 " "$work/server.log"; }

# Xvfb has no window manager; staying on top, minimising and the moves a
# window manager makes need one.
start_wm() {
  HOME="$work" openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm=$!
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "no window manager"
}
minimised() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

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
  # The page is GBK, and so are the paths in it.
  CACHE=$(printf %s "${TAVIKON_URLCACHE:-}" | iconv -f UTF-8 -t GBK) perl -pe '
    s/\Q$ENV{CACHE}\E\/[A-Za-z0-9]{8}/\@CACHEDIR\@/g if length $ENV{CACHE};
    s/^[0-9]{2}\/[0-9]{2}\/[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?\r$/\@TIME\@\r/;
  ' "$prog/Check.htm" >"$actual"
  if ! cmp -s "$golden" "$actual"; then
    cp "$actual" "$artifacts/e2e-$case_name-Check.htm"
    diff <(iconv -f GBK -t UTF-8 "$golden") <(iconv -f GBK -t UTF-8 "$actual") >&2 || true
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

# --- The page actions ---------------------------------------------------

# The cache of the action cases: a real FLV video (made by GStreamer, so the
# preview plays it), two other listed entries and one the list leaves out;
# source URLs with "+", "%20" and an ampersand, as sites write them (the
# cache names the files after them).
video_url='http://v.example.com/a+b%20c/clip.flv?x=1&y=2+3'
other_urls=('http://v.example.com/first+one.flv' 'http://v.example.com/last%20one.flv')
unlisted_url='http://music.example/song.mp3'
make_action_cache() {
  gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! \
    avenc_flv ! flvmux ! filesink location="$work/video.flv" >/dev/null 2>&1 || fail "could not make a video"
  printf '%s\t%s\t%s\n' 5000 first.flv "${other_urls[0]}" "@$work/video.flv" 'clip.flv' "$video_url" \
    3000 last.flv "${other_urls[1]}" 4096 song.mp3 "$unlisted_url" >"$work/fixture.txt"
  make_cache "$work/fixture.txt"
}
# Starts the program on the action cache and waits for its list page, with
# the splash gone (it lies on top for three seconds); the main window goes
# into win.
start_on_action_cache() {
  make_action_cache
  run_to_list_page
  wait_for no_splash || fail "the splash did not go"
  win=$(main_window)
}
# Whether the preview plays the video: its colour bars show, among them the
# magenta one, a colour no page of the program has.
video_shows() {
  import -window root "$work/screen.png"
  [ "$(convert "$work/screen.png" -fuzz 12% -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:mean>0.002]' info:)" = 1 ]
}
# The cached copy of the video.
cached_video() { find "$TAVIKON_URLCACHE" -name 'clip*.flv' | head -n 1; }
# The number of the video entry's n-th link (1 to 5: the entry line,
# preview, save, delete, the source URL) among the links of the list page;
# each entry has five, in the order the cache gives the entries.
video_link() {
  iconv -f GBK -t UTF-8 "$prog/Check.htm" | tr -d '\r' |
    awk -v n="$1" '$0 == "<tr><td>" { entries++ } entries && $0 == "clip[1].flv" { print 5 * (entries - 1) + n; exit }'
}
title_is() { [ "$(window_title "$win")" = "$1" ]; }
# The program's first shown window with this title.
window_named() { windows_named "$1" | head -n 1; }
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

# Types a target name into the save dialog and saves. The dialog reads its
# folder first; keys typed before it is done may go astray.
save_as() {
  wait_for has_window_named '保存' || fail "no save dialog"
  sleep 1
  local dialog
  dialog=$(window_named '保存')
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  LC_ALL=C.UTF-8 xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  wait_for dialog_closed || fail "the save dialog did not take the name $1"
}
dialog_closed() { ! has_window_named '保存'; }

# Whether the container (read by msiecfexport) holds an entry for a URL.
# The reader's output is taken whole first: grep -q would stop reading at
# the first match, and pipefail would count the reader's broken pipe.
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
listed() { grep -qF "$1" <<<"$(iconv -f GBK -t UTF-8 "$prog/Check.htm")"; }

cp -r "$program_dir/." "$prog/"
case "$case_name" in
  empty)
    export TAVIKON_URLCACHE="$work/no cache/Content.IE5"
    run_to_list_page
    compare_page "$here/golden/Empty.htm"
    [ ! -e "$work/no cache" ] || fail "the missing cache folder was created"
    ;;
  one)
    make_cache OneEntry.txt
    run_to_list_page
    compare_page "$source_dir/cache/tests/golden/OneEntry.htm"
    ;;
  mixed)
    make_cache Mixed.txt
    run_to_list_page
    compare_page "$here/golden/Mixed.htm"
    ;;
  nolibrary)
    make_cache OneEntry.txt
    rm "$prog/libwininet.so"
    run_to_list_page
    compare_page "$here/golden/Empty.htm"
    ;;
  readonly)
    export TAVIKON_URLCACHE="$work/no cache/Content.IE5"
    chmod a-w "$prog"
    runner=()
    if [ "$(id -u)" -eq 0 ]; then
      # Root writes anywhere; the program runs as an ordinary user instead.
      mkdir "$work/home" && chown 65534:65534 "$work/home"
      runner=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home")
    fi
    start "${runner[@]}"
    # The message box comes first, while the main window is not yet shown.
    wait_for has_window || fail "no message box"
    has_main_window && fail "the main window came before the message box"
    sleep 0.5
    screenshot messagebox
    [ ! -e "$prog/Check.htm" ] || fail "a list page was written"
    # No window manager gives the box the focus; the test does, and answers it.
    xdotool windowfocus --sync "$(program_window)" key Return
    wait_for has_main_window || fail "no main window after the message box"
    wait_for weber_shows_page || fail "Weber does not show the black page"
    sleep 0.5
    screenshot blackpage
    ;;
  preview)
    start_on_action_cache
    activate_link "$(video_link 2)"  # [预览]
    wait_for_page_file View.htm
    grep -qF "vcastr_file=file:///$(cached_video | iconv -f UTF-8 -t GBK)" "$prog/View.htm" ||
      fail "the preview does not name the video"
    wait_for video_shows || fail "the preview shows no video"
    screenshot view
    ;;
  save)
    start_on_action_cache
    mkdir "$work/saved"
    activate_link "$(video_link 3)"  # [保存这个视频]
    wait_for_page_file Copying.htm
    wait_for has_window_named '保存' || fail "no save dialog"
    sleep 0.5
    # Without a window manager the dialog covers the screen; aside for a
    # moment, it lets the processing page show.
    xdotool windowmove "$(window_named '保存')" 1100 0
    sleep 0.5
    screenshot processing
    save_as "$work/saved/我的 video+1.flv"
    wait_for title_is '保存完毕' || fail "the title never read 保存完毕 (it reads $(window_title "$win"))"
    cmp "$(cached_video)" "$work/saved/我的 video+1.flv" || fail "the saved file differs from the cached one"
    sleep 0.5
    screenshot saved
    ;;
  saveanddelete)
    start_on_action_cache
    mkdir "$work/saved"
    cp "$(cached_video)" "$work/video.cached"
    activate_link "$(video_link 2)"  # [预览]
    wait_for_page_file View.htm
    sleep 1
    stamp=$(page_stamp)
    activate_link 0  # [保存并删除]: the preview page opens at it
    save_as "$work/saved/kept.flv"
    wait_for_rescan "$stamp"
    cmp "$work/video.cached" "$work/saved/kept.flv" || fail "the saved file differs from the cached one"
    ! in_container "$video_url" || fail "the saved video's entry is still in the cache"
    for url in "${other_urls[@]}" "$unlisted_url"; do in_container "$url" || fail "$url was deleted"; done
    ! listed 'clip[1].flv' || fail "the rescanned list still shows the video"
    listed 'first+one[1].flv' && listed 'last%20one[1].flv' || fail "the rescanned list lost other entries"
    screenshot list-after
    ;;
  delete)
    start_on_action_cache
    stamp=$(page_stamp)
    activate_link "$(video_link 4)"  # [删除这个视频]
    answer_yes
    wait_for_rescan "$stamp"
    ! in_container "$video_url" || fail "the entry of $video_url is still in the cache"
    for url in "${other_urls[@]}" "$unlisted_url"; do in_container "$url" || fail "$url was deleted"; done
    ! listed 'clip[1].flv' || fail "the rescanned list still shows the video"
    [ -z "$(cached_video)" ] || fail "the cached file of the deleted entry is still there"
    screenshot list-after
    ;;
  deleteall)
    start_on_action_cache
    stamp=$(page_stamp)
    activate_link 16  # [删除以上全部视频], after the three entries' links
    answer_yes
    wait_for_rescan "$stamp"
    compare_page "$here/golden/Empty.htm"
    for url in "$video_url" "${other_urls[@]}"; do ! in_container "$url" || fail "$url is still in the cache"; done
    in_container "$unlisted_url" || fail "an entry that was not listed was deleted"
    screenshot list-after
    ;;
  splash)
    start_wm
    export TAVIKON_URLCACHE="$work/no cache/Content.IE5"
    started=$(date +%s%N)
    start
    wait_for has_splash || fail "no splash"
    wait_for has_main_window || fail "no main window"
    has_splash || fail "the splash went before the main window came"
    # Kept above: where Weber's black page would show, the splash does.
    sleep 0.3
    weber_shows_page && fail "the main window lies above the splash"
    screenshot splash
    wait_for no_splash || fail "the splash did not go"
    gone_after=$((($(date +%s%N) - started) / 1000000))
    [ "$gone_after" -ge 2800 ] || fail "the splash went after $gone_after ms, before its three seconds"
    wait_for weber_shows_page || fail "Weber shows no page once the splash went"
    sleep 0.5
    screenshot main
    kill -0 "$pid" || fail "the program ended with the splash"

    # Moved by the window manager from a press on the refresh button, which
    # rescans once the button is up.
    window_origin
    target="$((WX + 50)),$((WY + 30))"
    stamp=$(page_stamp)
    drag_skin 416 36 50 30
    wait_for window_at "$target" || fail "the drag did not move the window to $target"
    wait_for rescanned_since "$stamp" || fail "the drag on the refresh button did not rescan"

    main=$(main_window)
    click_skin 520 15
    wait_for minimised "$main" || fail "the minimise mark did not minimise"
    kill -0 "$pid" || fail "the program ended when minimised"
    ;;
  hotspots)
    make_cache OneEntry.txt
    start_server
    # A page of the web whose whole face is a delete link of the listed entry.
    printf '%s\n' '<html><body style="margin:0;background:#000000">' \
      '<a href="del://http://video.example.com/media/clip.flv?id=42&amp;fmt=flv/END/"' \
      ' style="display:block;height:290px;background:#808000">delete</a></body></html>' >"$work/web/forum.htm"
    run_to_list_page
    wait_for no_splash || fail "the splash did not go"

    stamp=$(page_stamp)
    click_skin 416 36
    wait_for rescanned_since "$stamp" || fail "the refresh button did not rescan"
    wait_for weber_shows_page || fail "Weber shows no page after the rescan"
    sleep 0.5

    # The tail of the list page: a real click on "[重新搜索]" rescans and
    # "[设置查找格式]" opens the menu below Weber.
    wait_for link_line last >/dev/null || fail "no links in the list page"
    read -r left right middle < <(link_line last)
    stamp=$(page_stamp)
    xdotool mousemove $((left + 12)) "$middle" sleep 0.1 click 1
    wait_for rescanned_since "$stamp" || fail "the [重新搜索] link did not rescan"
    wait_for weber_shows_page || fail "Weber shows no page after the rescan"
    sleep 0.5
    read -r left right middle < <(link_line last)
    xdotool mousemove $(((left + right) / 2)) "$middle" sleep 0.1 click 1
    wait_for has_menu || fail "the [设置查找格式] link opened no menu"
    window_origin
    [ "$(menu_position)" = "$((WX + 200)),$((WY + 301))" ] ||
      fail "the menu opened at $(menu_position), not at the window's corner + (200, 301)"
    screenshot fitmenu
    xdotool key Escape
    wait_for no_menu || fail "the menu did not close"

    # The forum badge opens the forum page in Weber.
    click_skin 297 26
    wait_for server_got /forum.htm || fail "the forum page was not asked for"
    wait_for forum_shown || fail "Weber does not show the forum page"
    screenshot forum
    # Its delete link is a web page's: nothing asks, nothing is deleted.
    stamp=$(page_stamp)
    xdotool mousemove 512 420 sleep 0.1 click 1
    sleep 1.5
    [ -z "$(windows_named 删除前询问)" ] || fail "the web page's delete link asked"
    [ "$(page_stamp)" = "$stamp" ] || fail "the web page's delete link rescanned"
    msiecfexport "$TAVIKON_URLCACHE/index.dat" | grep -q 'clip.flv?id=42&fmt=flv' ||
      fail "the web page's delete link deleted the entry"

    click_skin 520 50
    wait_for_exit
    [ "$exit_status" -eq 0 ] || fail "the close mark ended the program with status $exit_status"
    ;;
  menu)
    make_cache Mixed.txt
    run_to_list_page
    wait_for no_splash || fail "the splash did not go"

    # No window manager: the window follows the pointer all the same, and a
    # press outside the hot spots does nothing else.
    window_origin
    target="$((WX - 60)),$((WY + 40))"
    stamp=$(page_stamp)
    drag_skin 150 40 -60 40
    wait_for window_at "$target" || fail "the drag did not move the window to $target"
    sleep 0.5
    [ "$(page_stamp)" = "$stamp" ] || fail "a drag outside the hot spots rescanned"

    # Presses on the progress bar are not the skin's.
    click_skin 100 390 3
    sleep 0.5
    has_menu && fail "a right-click on the progress bar opened the menu"

    # A right-click on the skin opens the menu at the pointer; choose
    # "下载类型" (the second of two items) > "MP3音频文件" (the fourth of six).
    click_skin 150 40 3
    wait_for has_menu || fail "a right-click on the skin opened no menu"
    window_origin
    IFS=, read -r menu_x menu_y < <(menu_position)
    [ $((menu_x - WX - 150)) -ge 0 ] && [ $((menu_x - WX - 150)) -le 2 ] &&
      [ $((menu_y - WY - 40)) -ge 0 ] && [ $((menu_y - WY - 40)) -le 2 ] ||
      fail "the menu opened at $menu_x,$menu_y, not at the pointer"
    point_menu_item 1 2
    xdotool click 1
    wait_for submenu_open || fail "下载类型 opened no submenu"
    point_menu_item 3 6
    screenshot menu
    stamp=$(page_stamp)
    xdotool click 1
    wait_for rescanned_since "$stamp" || fail "choosing MP3音频文件 did not rescan"
    wait_for no_menu || fail "the menu stayed open"
    grep -qa 'song.mp3' "$prog/Check.htm" || fail "the list does not show the .mp3 entry"
    grep -qa '\.flv' "$prog/Check.htm" && fail "the list still shows .flv entries"
    wait_for weber_shows_page || fail "Weber shows no page after the type choice"
    sleep 0.5
    screenshot mp3
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
