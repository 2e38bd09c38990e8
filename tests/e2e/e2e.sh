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
# "%20"), deleteall. Screenshots land in ARTIFACTS_DIR.
set -euo pipefail
case_name=$1
program_dir=$2
artifacts=$3
source_dir=$4
make_fixture=${5:-}
here="$source_dir/tests/e2e"
export TZ=UTC LC_ALL=C NO_AT_BRIDGE=1
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/tavikon-e2e.XXXXXX)
chmod 755 "$work"
prog="$work/程序 my folder"
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e $case_name: $*" >&2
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
# The main window, found while its title is the program's name.
main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Tavikon$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" | grep -q 'Geometry: 550x400' && { echo "$id"; return 0; }
  done
  return 1
}
has_main_window() { [ -n "$(main_window)" ]; }
screenshot() { import -window root "$artifacts/e2e-$case_name-$1.png"; }
# The colour of one screen pixel, as "#RRGGBB".
pixel() { import -window root -crop "1x1+$1+$2" +repage txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# Whether Weber shows a page: the middle of it (the window is centred on the
# 1024 x 768 screen) is black, as every page of the program is, where the
# window's own face is dark blue.
weber_shows_page() { [ "$(pixel 512 420)" = "#000000" ]; }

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
# The cached copy of the video.
cached_video() { find "$TAVIKON_URLCACHE" -name 'clip*.flv' | head -n 1; }
# The number of the video entry's n-th link (1 to 5: the entry line,
# preview, save, delete, the source URL) among the links of the list page;
# each entry has five, in the order the cache gives the entries.
video_link() {
  iconv -f GBK -t UTF-8 "$prog/Check.htm" | tr -d '\r' |
    awk -v n="$1" '$0 == "<tr><td>" { entries++ } entries && $0 == "clip[1].flv" { print 5 * (entries - 1) + n; exit }'
}
# A window's title, from _NET_WM_NAME: under the C locale the program runs
# in, GTK leaves a Chinese title out of WM_NAME, where xdotool looks.
window_title() {
  LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
title_is() { [ "$(window_title "$win")" = "$1" ]; }
# The program's shown window with this title.
window_named() {
  local id
  for id in $(xdotool search --onlyvisible --class Tavikon 2>/dev/null); do
    [ "$(window_title "$id")" = "$1" ] && { echo "$id"; return 0; }
  done
  return 1
}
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
# Waits for a rescan: Check.htm written anew after the given time stamp.
wait_for_rescan() {
  local before=$1
  wait_for test "$(stat -c %Y.%Z "$prog/Check.htm" 2>/dev/null)" != "$before" ||
    fail "no rescan"
  wait_for weber_shows_page || fail "Weber shows no page after the rescan"
}
check_stamp() { stat -c %Y.%Z "$prog/Check.htm"; }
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
    make_action_cache
    run_to_list_page
    win=$(main_window)
    activate_link "$(video_link 2)"  # [预览]
    wait_for_page_file View.htm
    sleep 2  # the video starts
    screenshot view
    grep -qF "vcastr_file=file:///$(cached_video | iconv -f UTF-8 -t GBK)" "$prog/View.htm" ||
      fail "the preview does not name the video"
    # The video's colour bars show: the magenta one, a colour no page of the
    # program has.
    magenta=$(convert "$artifacts/e2e-$case_name-view.png" -fuzz 12% -fill black +opaque '#FF00FF' \
      -fill white -opaque '#FF00FF' -format '%[fx:mean>0.002]' info:)
    [ "$magenta" = 1 ] || fail "the preview shows no video"
    ;;
  save)
    make_action_cache
    run_to_list_page
    win=$(main_window)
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
    make_action_cache
    run_to_list_page
    win=$(main_window)
    mkdir "$work/saved"
    cp "$(cached_video)" "$work/video.cached"
    activate_link "$(video_link 2)"  # [预览]
    wait_for_page_file View.htm
    sleep 1
    stamp=$(check_stamp)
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
    make_action_cache
    run_to_list_page
    win=$(main_window)
    stamp=$(check_stamp)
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
    make_action_cache
    run_to_list_page
    win=$(main_window)
    stamp=$(check_stamp)
    activate_link 16  # [删除以上全部视频], after the three entries' links
    answer_yes
    wait_for_rescan "$stamp"
    compare_page "$here/golden/Empty.htm"
    for url in "$video_url" "${other_urls[@]}"; do ! in_container "$url" || fail "$url is still in the cache"; done
    in_container "$unlisted_url" || fail "an entry that was not listed was deleted"
    screenshot list-after
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
