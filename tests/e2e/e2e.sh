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
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case "$case_name" in
  empty)
    export TAVIKON_URLCACHE="$work/no cache/Content.IE5"
    run_to_list_page
    compare_page "$here/golden/Empty.htm"
    [ -f "$work/no cache/Content.IE5/index.dat" ] || fail "the missing cache folder was not made"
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
    grep -qF "vcastr_file=file:///$(cached_video | iconv -f UTF-8 -t GB18030)" "$prog/View.htm" ||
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
    save_and_delete_from_preview
    listed 'first+one[1].flv' && listed 'last one[1].flv' || fail "the rescanned list lost other entries"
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
    wait_for main_window_or_no_splash || fail "no main window"
    if has_splash; then
      # Kept above: where Weber's black page would show, the splash does.
      sleep 0.3
      weber_shows_page && has_splash && fail "the main window lies above the splash"
      screenshot splash
    else
      # Its three seconds count from its start: after a longer start-up (a
      # busy machine) it goes as soon as the main loop runs, a moment before
      # the window manager shows the main window. Never sooner.
      gone_after=$((($(date +%s%N) - started) / 1000000))
      [ "$gone_after" -ge 2800 ] || fail "the splash went before the main window came, after $gone_after ms"
    fi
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
    in_container 'http://video.example.com/media/clip.flv?id=42&fmt=flv' ||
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
    # "下载类型" (the second of two items) > "MP3音频文件" (the fourth of nine).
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
    point_menu_item 3 9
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
