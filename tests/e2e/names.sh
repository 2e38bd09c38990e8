#!/usr/bin/env bash
# End-to-end runs with names that GBK cannot hold (run inside with-xvfb.sh):
# the program folder, the URL-cache folder, a cached entry's URL and file
# name, and a save target hold characters such as ö, ß and 😀, which the
# program keeps as four-byte GB18030 sequences and must hand back to the file
# system unchanged.
#
#   names.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
#
# Cases: names (started from a program folder under "jörg ü 😀", on a cache
# there; the entry's list line, its preview with the video playing, and its
# save-and-delete into a name typed in the save dialog).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The bytes of a UTF-8 text in the system code page.
code_page() { printf %s "$1" | iconv -f UTF-8 -t GB18030; }

case "$case_name" in
  names)
    home="$work/jörg ü 😀"
    prog="$home/tavikon"
    mkdir -p "$prog" "$home/saved"
    cp -r "$program_dir/." "$prog/"
    rm -f "$prog/Check.htm" "$prog/View.htm" "$prog/Copying.htm"

    export TAVIKON_URLCACHE="$home/缓存 ö/Content.IE5"
    mkdir -p "$TAVIKON_URLCACHE"
    gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! \
      avenc_flv ! flvmux ! filesink location="$work/video.flv" >/dev/null 2>&1 || fail "could not make a video"
    url='http://v.example.com/jörg/clip ö 😀.flv?ü=😀'
    name='clip ö 😀[1].flv'
    printf '%s\t%s\t%s\n' "@$work/video.flv" clip.flv "$url" >"$work/fixture.txt"
    "$make_fixture" "$prog/libwininet.so" "$work/fixture.txt" || fail "could not make the cache"
    cached=$(find "$TAVIKON_URLCACHE" -name 'clip*.flv' | sed -n 1p)
    [ -n "$cached" ] || fail "the commit cached no file"
    if [ "$(basename "$cached")" != "$name" ]; then
      # A commit that names its files in ASCII puts a "_" for every byte of
      # ö and 😀 beyond ASCII (of four each in GB18030): the entry's name is
      # written over in place with the real one, as a writer that keeps such
      # names leaves it.
      ascii=$(code_page "$name" | LC_ALL=C sed 's/[\x7F-\xFF]/_/g')
      [ "$(basename "$cached")" = "$ascii" ] || fail "the commit named the file $(basename "$cached")"
      NAME=$(code_page "$name") ASCII=$ascii perl -0777 -pi -e 's/\Q$ENV{ASCII}\E\0/$ENV{NAME}\0/ or die' \
        "$TAVIKON_URLCACHE/index.dat" || fail "the entry's file name is not in index.dat"
      mv "$cached" "$(dirname "$cached")/$name"
      cached="$(dirname "$cached")/$name"
    fi
    cp "$cached" "$work/video.cached"

    # The list page in the program folder, with the entry's path and URL whole.
    start
    wait_for test -f "$prog/Check.htm" || fail "no Check.htm"
    wait_for has_main_window || fail "no main window"
    wait_for weber_shows_page || fail "Weber shows no page"
    wait_for no_splash || fail "the splash did not go"
    win=$(main_window)
    page=$(iconv -f GB18030 -t UTF-8 "$prog/Check.htm" | tr -d '\r') || fail "Check.htm is not GB18030"
    grep -qxF "$name" <<<"$page" || fail "the list does not show the name $name"
    grep -qF "<a href=\"prv://${cached//:/%3A}/END/\">" <<<"$page" || fail "the preview link does not carry $cached"
    grep -qF "<a href=\"${url//&/&amp;}\">" <<<"$page" || fail "the source link does not carry $url"
    sleep 0.5
    screenshot list

    activate_link 2  # [预览]
    wait_for_page_file View.htm
    grep -qF "vcastr_file=file:///$(code_page "$cached")" "$prog/View.htm" ||
      fail "the preview does not name the video"
    wait_for video_shows || fail "the preview shows no video"
    screenshot view
    sleep 1

    target="$home/saved/Straße ñ 😀.flv"
    stamp=$(page_stamp)
    activate_link 0  # [保存并删除]: the preview page opens at it
    save_as "$target"
    wait_for_rescan "$stamp"
    [ "$(ls "$home/saved")" = "Straße ñ 😀.flv" ] || fail "saved as $(ls "$home/saved"), not as Straße ñ 😀.flv"
    cmp "$work/video.cached" "$target" || fail "the saved file differs from the cached one"
    [ ! -e "$cached" ] || fail "the saved entry's cached file is still there"
    ! listed "$name" || fail "the rescanned list still shows the saved entry"
    screenshot list-after
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
