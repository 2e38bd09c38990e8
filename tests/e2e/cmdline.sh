#!/usr/bin/env bash
# End-to-end runs of the program's command line (run inside with-xvfb.sh).
#
#   cmdline.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
#
# Cases: starturl (a web address from a loopback server given on the command
# line is shown once the first scan has written the list page and the splash
# has gone), nodisplay (--help and --version answer without a display; an
# unknown option and an address that is no web page's end the program with
# status 2 before it opens a window or scans).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case "$case_name" in
  starturl)
    make_cache OneEntry.txt
    start_server
    printf '%s\n' '<html><body style="margin:0;background:#808000">page</body></html>' >"$work/web/page.html"
    "$prog/tavikon" "http://127.0.0.1:$port/page.html" >"$work/program.log" 2>&1 &
    pid=$!
    wait_for test -f "$prog/Check.htm" || fail "no Check.htm: the first scan did not run"
    wait_for server_got /page.html || fail "the page was not asked for"
    wait_for has_main_window || fail "no main window"
    wait_for no_splash || fail "the splash did not go"
    wait_for forum_shown || fail "Weber does not show the page"
    screenshot page
    ;;
  nodisplay)
    export TAVIKON_URLCACHE="$work/no cache/Content.IE5"
    (
      unset DISPLAY WAYLAND_DISPLAY
      "$prog/tavikon" --help >"$work/help.out" 2>"$work/help.err" || fail "--help ended with status $?"
      "$prog/tavikon" --version >"$work/version.out" || fail "--version ended with status $?"
    )
    grep -qF "$TAVIKON_URLCACHE" "$work/help.out" || fail "the help does not name the cache in use"
    [ ! -s "$work/help.err" ] || fail "--help wrote to standard error: $(cat "$work/help.err")"
    grep -qE '^tavikon [0-9]+\.[0-9]+\.[0-9]+$' "$work/version.out" || fail "--version printed $(cat "$work/version.out")"

    for arguments in --bogus 'dal://x/END/' "file://$prog/Check.htm"; do
      status=0
      "$prog/tavikon" "$arguments" >"$work/refused.out" 2>"$work/refused.err" || status=$?
      [ "$status" -eq 2 ] || fail "$arguments: status $status, not 2"
      [ ! -s "$work/refused.out" ] && [ -s "$work/refused.err" ] || fail "$arguments: not refused on standard error"
    done
    "$prog/tavikon" --bogus 2>"$work/bogus.err" || true
    tail -n +3 "$work/bogus.err" | cmp -s - "$work/help.out" || fail "an unknown option is not answered with the help"
    [ ! -e "$prog/Check.htm" ] || fail "a refused command line scanned"
    [ -z "$(search_windows --classname '^tavikon$')" ] || fail "a refused command line opened a window"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
