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
# page cannot be written into). Screenshots land in ARTIFACTS_DIR.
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
has_main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Tavikon$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" | grep -q 'Geometry: 550x400' && return 0
  done
  return 1
}
screenshot() { import -window root "$artifacts/e2e-$case_name-$1.png"; }
# The colour of one screen pixel, as "#RRGGBB".
pixel() { import -window root -crop "1x1+$1+$2" +repage txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# Whether Weber shows a page: the middle of it (the window is centred on the
# 1024 x 768 screen) is black, as every page of the program is, where the
# window's own face is dark blue.
weber_shows_page() { [ "$(pixel 512 420)" = "#000000" ]; }

make_cache() {
  export TAVIKON_URLCACHE="$work/缓存 cache/Content.IE5"
  [ -x "$make_fixture" ] || fail "no fixture maker"
  # A folder named by TAVIKON_URLCACHE is the user's to make.
  mkdir -p "$TAVIKON_URLCACHE"
  "$make_fixture" "$prog/libwininet.so" "$here/fixtures/$1" || fail "could not make the fixture $1"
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
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
