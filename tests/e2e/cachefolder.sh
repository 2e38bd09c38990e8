#!/usr/bin/env bash
# End-to-end runs of the program on a URL cache named in ways a user names
# folders (run it inside with-xvfb.sh).
#
#   cachefolder.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR MAKE_FIXTURE
#
# Cases: relativecache (TAVIKON_URLCACHE relative to the working folder, with
# "." and ".." in it: the preview shows the video, and save-and-delete from
# the preview saves it and deletes its entry).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case "$case_name" in
  relativecache)
    make_action_cache
    full="$TAVIKON_URLCACHE"
    mkdir "$work/cwd" "$work/saved"
    cd "$work/cwd"
    export TAVIKON_URLCACHE="../缓存 cache/./Content.IE5"
    run_to_main_window
    video=$(find "$full" -name 'clip*.flv' | sed -n 1p)
    cp "$video" "$work/video.cached"

    activate_link "$(video_link 2)"  # [预览]
    wait_for_page_file View.htm
    grep -qF "vcastr_file=file:///$(printf %s "$video" | iconv -f UTF-8 -t GB18030)" "$prog/View.htm" ||
      fail "the preview does not name the video by its full path"
    wait_for video_shows || fail "the preview shows no video"
    screenshot view

    save_and_delete_from_preview
    screenshot list-after
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "e2e $case_name: passed"
