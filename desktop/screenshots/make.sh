#!/usr/bin/env bash
# Makes list.png, the list page's screenshot that the AppStream metainfo
# names: the real program from BUILD_DIR on the cache of list.txt, taken from
# a virtual display.
#
#   tests/e2e/with-xvfb.sh desktop/screenshots/make.sh BUILD_DIR
set -euo pipefail
here_dir=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
set -- screenshot "$build/tavikon" "$build/artifacts" "$here_dir/../.." "$build/tests/e2e/make_fixture"
source "$here_dir/../../tests/e2e/lib.sh"
make_cache "$here_dir/list.txt"
start
wait_for test -f "$prog/Check.htm" || fail "no Check.htm"
wait_for has_main_window || fail "no main window"
wait_for no_splash || fail "the splash did not go"
sleep 1  # the page's text comes with the next paints
window_origin
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "550x400+$WX+$WY" +repage -strip "$here_dir/list.png"
echo "made $here_dir/list.png"
