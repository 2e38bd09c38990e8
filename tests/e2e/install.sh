#!/usr/bin/env bash
# The user's installation, end to end (run inside with-xvfb.sh): installs
# the build for a user of its own (a temporary HOME whose path holds blanks,
# quotes, "$" and Chinese characters), checks the menu entry and the
# metainfo with the desktop's own validators, starts the program the way the
# menu entry does on a fixture cache in the default place and finds the list
# page in the installed program folder; installs again over the running copy
# and an earlier one; then uninstalls and finds nothing left of what was
# installed, and the user's own files (the browser's logins among them) as
# they were.
#
#   install.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR MAKE_FIXTURE
#
# Case: install.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build_dir=$(cd "$program_dir/.." && pwd)

export HOME="$work/家 home \$1 \"q\" 'x'"
unset XDG_DATA_HOME XDG_CACHE_HOME TAVIKON_URLCACHE
lib="$HOME/.local/lib/tavikon"
# lib.sh's page helpers look at the program folder the program runs from.
prog=$lib

install_quietly() {
  "$source_dir/scripts/install.sh" "$@" >>"$work/install.log" 2>&1 ||
    fail "scripts/install.sh $* failed: $(cat "$work/install.log")"
}
# Whether a validator's output holds more than hints and remarks.
only_hints() { ! grep -E '(^| )(error|warning)|^[EW]:' "$1"; }
listing() { (cd "$HOME" && find . | sort); }

case "$case_name" in
  install)
    # The user's own files, some in folders the install also uses.
    mkdir -p "$HOME/.local/share/applications" "$HOME/Videos"
    printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' >"$HOME/.local/share/applications/other.desktop"
    printf 'saved' >"$HOME/Videos/saved.flv"
    before=$(listing)

    install_quietly --from "$build_dir"
    [ -x "$lib/tavikon" ] && [ -f "$lib/libwininet.so" ] || fail "no program folder in $lib"
    [ "$("$HOME/.local/bin/tavikon" --version)" = "$("$program_dir/tavikon" --version)" ] ||
      fail "the launcher does not pass its arguments on"
    # One metainfo file; its name is the identifier of the entry and the icon.
    metainfo=$(echo "$HOME"/.local/share/metainfo/*.metainfo.xml)
    [ -f "$metainfo" ] || fail "no single metainfo file"
    app_id=$(basename "$metainfo" .metainfo.xml)
    entry="$HOME/.local/share/applications/$app_id.desktop"

    desktop-file-validate "$entry" >"$work/entry.check" 2>&1 || fail "the menu entry is invalid: $(cat "$work/entry.check")"
    only_hints "$work/entry.check" >/dev/null || fail "the menu entry: $(cat "$work/entry.check")"
    appstreamcli validate --no-net "$metainfo" >"$work/metainfo.check" 2>&1 ||
      fail "the metainfo is invalid: $(cat "$work/metainfo.check")"
    only_hints "$work/metainfo.check" >/dev/null || fail "the metainfo: $(cat "$work/metainfo.check")"
    grep -qx 'Name\[zh_CN\]=Tavikon FLV视频下载专家' "$entry" || fail "no Chinese name"
    grep -qx 'Categories=AudioVideo;Network;' "$entry" || fail "not in the AudioVideo and Network menus"
    grep -qx "Icon=$app_id" "$entry" || fail "the entry names another icon"
    icons="$HOME/.local/share/icons/hicolor"
    grep -q '<svg' "$icons/scalable/apps/$app_id.svg" || fail "no scalable icon"
    for size in 48 128 256; do
      [ "$(identify -format '%wx%h' "$icons/${size}x$size/apps/$app_id.png")" = "${size}x$size" ] ||
        fail "no $size px icon"
    done

    # The program on the user's default cache, started by the entry's command.
    "$make_fixture" "$lib/libwininet.so" "$here/fixtures/OneEntry.txt" || fail "could not make the fixture"
    [ -f "$HOME/.cache/tavikon/Content.IE5/index.dat" ] || fail "the fixture is not in the default cache"
    command=$(sed -n 's/^Exec=//p' "$entry")
    # It takes addresses: a later start hands them to the running window.
    [[ $command == *' %U' ]] || fail "the entry takes no addresses: $command"
    command=${command% %U}
    command=${command//\\\\/\\}  # the key's own escapes; the rest is quoted as a shell quotes
    eval "arguments=($command)"
    [ "${arguments[*]}" = "$HOME/.local/bin/tavikon" ] || fail "the entry runs ${arguments[*]}"
    "${arguments[@]}" >"$work/program.log" 2>&1 &
    pid=$!
    wait_for test -f "$lib/Check.htm" || fail "no list page in the installed program folder"
    grep -qa 'clip.flv?id=42' "$lib/Check.htm" || fail "the list page does not list the fixture's entry"
    wait_for has_main_window || fail "no main window"
    wait_for weber_shows_page || fail "Weber shows no page"
    wait_for no_splash || fail "the splash did not go"

    # Over the running copy, and over an earlier version that installed a
    # file this one has no more.
    manifest="$lib/install-manifest"
    printf 'old' >"$lib/old-part.js"
    printf 'f %s\n' "$lib/old-part.js" >>"$manifest"
    install_quietly --from "$build_dir"
    [ ! -e "$lib/old-part.js" ] || fail "a file of the earlier version stayed"
    cmp -s "$lib/tavikon" "$program_dir/tavikon" || fail "the program was not replaced"
    kill -0 "$pid" || fail "the running copy ended when installed over"
    stamp=$(page_stamp)
    click_skin 416 36
    wait_for rescanned_since "$stamp" || fail "the running copy does not rescan after the install over it"
    screenshot list
    click_skin 520 50
    wait_for_exit
    [ "$exit_status" -eq 0 ] || fail "the program ended with status $exit_status"

    cp "$manifest" "$work/manifest"
    install_quietly --uninstall
    while IFS= read -r line; do
      [ ! -e "${line#? }" ] || fail "${line#? } is still there"
    done <"$work/manifest"
    [ ! -e "$lib" ] || fail "the program folder is still there"
    # The URL cache and the browser's data (the user's logins) stay.
    ours='^\./\.cache|^\./\.local/share/tavikon'
    cmp -s <(listing | grep -Ev "$ours") <(grep -Ev "$ours" <<<"$before") ||
      fail "the home folder differs from before: $(diff <(grep -Ev "$ours" <<<"$before") <(listing | grep -Ev "$ours"))"
    [ -f "$HOME/.cache/tavikon/Content.IE5/index.dat" ] || fail "the URL cache went with the program"
    [ -f "$HOME/.local/share/tavikon/cookies.sqlite" ] || fail "the browser's cookies went with the program"
    [ "$(stat -c %a "$HOME/.local/share/tavikon")" = 700 ] || fail "the browser's data folder is not private"
    install_quietly --uninstall
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
