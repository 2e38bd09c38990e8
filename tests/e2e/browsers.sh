#!/usr/bin/env bash
# End-to-end runs over the caches of other browsers: a home folder holds a
# Chromium profile and a Firefox profile whose caches the real browsers
# wrote (browsercache/tests/data), beside the program's own URL cache.
#
#   browsers.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
#
# Cases: browserlist (--help names both caches; the list shows their FLV
# videos after the URL cache's entries; a preview and a save of each, whose
# bodies cmp equal to the files the server sent; the copies go when the
# program ends), browserdelete (a delete
# while the browsers' locks stand removes nothing and says why; once they
# are closed it removes the entry's files and no other), browserall (every
# type: an MP4 video previews in the page's player; every entry, whole or a
# video left half loaded, saves what the server sent, or its beginning).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

data="$source_dir/browsercache/tests/data"
served="$data/served"
export HOME="$work/home"
unset XDG_CACHE_HOME XDG_CONFIG_HOME TAVIKON_BROWSER_CACHES
chromium_cache="$HOME/.cache/chromium/Default/Cache/Cache_Data"
firefox_cache="$HOME/.cache/mozilla/firefox/t.default/cache2"
mkdir -p "$chromium_cache" "$(dirname "$firefox_cache")" "$HOME/.config/chromium" "$HOME/.mozilla/firefox/t.default"
cp -r "$data/chromium/." "$chromium_cache/"
cp -r "$data/firefox" "$firefox_cache"
printf '[Profile0]\nName=t\nIsRelative=1\nPath=t.default\n' >"$HOME/.mozilla/firefox/profiles.ini"

# The number of the n-th link (1 to 5) of the k-th listed entry shown as $3.
named_link() {
  iconv -f GB18030 -t UTF-8 "$prog/Check.htm" | tr -d '\r' |
    awk -v n="$1" -v k="$2" -v name="$3" '$0 == "<tr><td>" { entries++ } entries && $0 == name && ++seen == k { print 5 * (entries - 1) + n; exit }'
}
# How many entries the list shows as $1.
shown_count() { iconv -f GB18030 -t UTF-8 "$prog/Check.htm" | tr -d '\r' | grep -cxF "$1" || true; }
# Every file of both browsers' caches, with its checksum.
browser_files() { (cd "$HOME/.cache" && find chromium mozilla -type f -exec md5sum {} + | sort); }
# Back to a freshly shown list page: the refresh button of the skin.
refresh() {
  local stamp
  stamp=$(page_stamp)
  click_skin 416 36
  wait_for_rescan "$stamp"
  sleep 0.5
}
# "N NAME" for each listed entry of another browser (its links name it by
# an argument that the refresh handed out), N counting every entry.
browser_entries() {
  iconv -f GB18030 -t UTF-8 "$prog/Check.htm" | tr -d '\r' | awk '
    $0 == "<tr><td>" { entries++; other = 0 }
    index($0, "<a href=\"prv://browser-cache-") == 1 { other = 1 }
    other && prev == "<span class=\"STYLE6\">" { print entries, $0 }
    { prev = $0 }'
}
# Chooses the type "全部文件" (the ninth of nine).
choose_every_type() {
  choose_type 8
  sleep 0.5
}
# A message box over the main window: a second window of that title.
has_message_box() { [ "$(windows_named Tavikon | wc -l)" -ge 2 ]; }

case "$case_name" in
  browserlist)
    help=$("$prog/tavikon" --help)
    grep -qxF "  Chromium: $chromium_cache" <<<"$help" || fail "--help does not name the Chromium cache"
    grep -qxF "  Firefox: $firefox_cache" <<<"$help" || fail "--help does not name the Firefox cache"
    # Named instead: only that folder, with what it is.
    help=$(TAVIKON_BROWSER_CACHES="$firefox_cache:$work" "$prog/tavikon" --help)
    grep -qxF "  Firefox: $firefox_cache" <<<"$help" && ! grep -qF "Chromium: " <<<"$help" ||
      fail "--help does not name the folder TAVIKON_BROWSER_CACHES names"
    grep -qxF "  (no browser's cache, not read) $work" <<<"$help" || fail "--help does not say what it does not read"
    start_on_action_cache
    before=$(browser_files)
    [ "$(shown_count clip.flv)" = 2 ] || fail "the list does not show both browsers' clip.flv"
    [ "$(shown_count 'clip[1].flv')" = 1 ] || fail "the URL cache's own video is not listed"
    own=$(named_link 1 1 'clip[1].flv')
    [ "$own" -lt "$(named_link 1 1 clip.flv)" ] || fail "the browsers' entries do not follow the URL cache's"
    mkdir "$work/saved"
    for k in 1 2; do
      activate_link "$(named_link 2 "$k" clip.flv)"  # [预览]
      wait_for_page_file View.htm
      copy=$(iconv -f GB18030 -t UTF-8 "$prog/View.htm" | sed -n 's/.*vcastr_file=file:\/\/\/\([^"]*\)".*/\1/p' | sed -n 1p)
      [[ $copy == "$HOME/.cache/tavikon/"* ]] || fail "the preview does not name a copy in the program's folder: $copy"
      cmp "$served/clip.flv" "$copy" || fail "the previewed copy differs from the served file"
      sleep 1
      screenshot "view-$k"
      rm -f "$prog/View.htm"
      refresh
      activate_link "$(named_link 3 "$k" clip.flv)"  # [保存这个视频]
      wait_for_page_file Copying.htm
      save_as "$work/saved/saved-$k.flv"
      wait_for title_is '保存完毕' || fail "the title never read 保存完毕 (it reads $(window_title "$win"))"
      cmp "$served/clip.flv" "$work/saved/saved-$k.flv" || fail "the saved body $k differs from the served file"
      rm -f "$prog/Copying.htm"
      refresh
    done
    [ "$(browser_files)" = "$before" ] || fail "previewing or saving changed a browser's file"
    screenshot saved
    # The copies go with the program.
    click_skin 520 50
    wait_for_exit
    [ -z "$(find "$HOME/.cache/tavikon" -mindepth 1 -maxdepth 1 -name 'capture-*')" ] ||
      fail "the copies outlived the program"
    ;;
  browserdelete)
    start_on_action_cache
    before=$(browser_files)
    ln -s "myhost-4242" "$HOME/.config/chromium/SingletonLock"
    ln -s "127.0.0.1:+4243" "$HOME/.mozilla/firefox/t.default/lock"
    for k in 1 2; do
      stamp=$(page_stamp)
      activate_link "$(named_link 4 "$k" clip.flv)"  # [删除这个视频]
      answer_yes
      wait_for has_message_box || fail "no message that the browser must be closed first"
      sleep 0.3
      screenshot "close-browser-$k"
      xdotool key Return
      wait_for_rescan "$stamp"
    done
    [ "$(browser_files)" = "$before" ] || fail "a delete while the browsers ran changed their caches"
    [ "$(shown_count clip.flv)" = 2 ] || fail "an entry left the list while its browser ran"

    rm "$HOME/.config/chromium/SingletonLock" "$HOME/.mozilla/firefox/t.default/lock"
    stamp=$(page_stamp)
    activate_link "$(named_link 4 1 clip.flv)"
    answer_yes
    wait_for_rescan "$stamp"
    [ "$(shown_count clip.flv)" = 1 ] || fail "the deleted entry is still listed"
    gone=$(comm -23 <(echo "$before") <(browser_files))
    [ -n "$gone" ] && [ -z "$(comm -13 <(echo "$before") <(browser_files))" ] || fail "the delete changed other files"
    [ "$(wc -l <<<"$gone")" -le 2 ] || fail "the delete removed more than one entry's files: $gone"
    for url in "$video_url" "${other_urls[@]}" "$unlisted_url"; do in_container "$url" || fail "$url was deleted"; done
    screenshot list-after
    ;;
  browserall)
    start_on_action_cache
    choose_every_type
    screenshot every-type
    mapfile -t listed < <(browser_entries)
    [ "${#listed[@]}" -ge 8 ] || fail "the list shows only ${#listed[@]} of the browsers' media: ${listed[*]}"
    read -r n name < <(printf '%s\n' "${listed[@]}" | grep -m1 ' clip\.mp4$')
    activate_link $((5 * (n - 1) + 2))  # [预览]
    wait_for_page_file View.htm
    grep -qa '<param NAME="url" value="[^"]*/clip\.mp4">' "$prog/View.htm" || fail "the preview has no player for clip.mp4"
    wait_for video_shows || fail "the preview shows no video"
    screenshot view-mp4
    refresh
    mkdir "$work/saved"
    for i in "${!listed[@]}"; do
      read -r n name <<<"${listed[$i]}"
      activate_link $((5 * (n - 1) + 3))  # [保存这个视频]
      wait_for_page_file Copying.htm
      save_as "$work/saved/$i-$name"
      wait_for title_is '保存完毕' || fail "the title never read 保存完毕 saving $name"
      rm -f "$prog/Copying.htm"
      served_file="$served/${name/aborted/long}"
      size=$(stat -c %s "$work/saved/$i-$name")
      [ "$size" -gt 0 ] && cmp -n "$size" "$served_file" "$work/saved/$i-$name" ||
        fail "the saved $name is not what the server sent"
      [ "$size" -eq "$(stat -c %s "$served_file")" ] || [[ $name == long.mp4 || $name == aborted.mp4 ]] ||
        fail "the saved $name is cut short"
      refresh
    done
    ;;
  *)
    fail "no such case"
    ;;
esac
