#!/usr/bin/env bash
# End-to-end runs of the window as a small browser (run it inside
# with-xvfb.sh), with pages from a loopback web server:
#
#   browse.sh CASE PROGRAM_DIR ARTIFACTS_DIR SOURCE_DIR [MAKE_FIXTURE]
#
# Cases: startpage (the forum badge opens the program's start page, whose
# address field opens a web page), droplink (a link dropped onto the window
# opens), dropcommand (a dropped command link does nothing), saveas
# ("[目标另存为]" of a listed video that the server serves asks for a name
# and saves the served file), savefail (a download the server breaks off
# leaves no file and says so), attachment (a dropped link whose answer is an
# attachment is saved under the name the server gives). Screenshots land in
# ARTIFACTS_DIR.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A web page whose whole face is olive (forum_shown looks for it).
write_olive_page() {
  printf '%s\n' '<html><body style="margin:0;background:#808000">' \
    '<div style="height:290px">a web page</div></body></html>' >"$work/web/page.html"
}

# Whether the list page shows again after the start page, whose only line
# of link text stood at height $1: the list's first one stands higher.
list_shown_again() {
  local left right middle
  read -r left right middle < <(link_line first) && [ "$middle" -lt $(($1 - 40)) ]
}
# The download cases' own server (download-server.py); its port goes into
# download_port.
start_download_server() {
  /usr/bin/python3 "$here/download-server.py" "$work/download.port" >"$work/download.log" 2>&1 &
  server=$!
  wait_for test -s "$work/download.port" || fail "the web server did not start"
  download_port=$(cat "$work/download.port")
}
drag_source() {
  local ids
  ids=$(search_windows --onlyvisible --name '^DragSource$') || return 1
  [ -n "$ids" ] && echo "${ids%%$'\n'*}"
}
# Drags DATA, offered as TARGET ("text/uri-list" or "text"), from a window
# of another program onto the middle of Weber, and waits until the drop has
# taken the data.
drop_on_weber() {
  /usr/bin/python3 "$here/drag-source.py" "$1" "$2" 20 20 >"$work/drag.out" 2>"$work/drag.log" &
  local source=$!
  wait_for drag_source >/dev/null || fail "no drag source"
  sleep 0.5
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(drag_source)")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) sleep 0.2 mousedown 1 sleep 0.2
  local step
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $((X + WIDTH / 2 + (512 - X - WIDTH / 2) * step / 10)) \
      $((Y + HEIGHT / 2 + (430 - Y - HEIGHT / 2) * step / 10)) sleep 0.1
  done
  xdotool sleep 0.3 mouseup 1
  wait_for grep -q dropped "$work/drag.out" || { kill "$source"; fail "the drop did not take the data"; }
  kill "$source" 2>/dev/null || true
  wait "$source" 2>/dev/null || true
}

case "$case_name" in
  startpage)
    make_cache OneEntry.txt
    start_server
    unset TAVIKON_FORUM_URL
    write_olive_page
    run_to_main_window

    click_skin 297 26
    wait_for test -f "$prog/Start.htm" || fail "the forum badge wrote no start page"
    grep -q '拖放' <<<"$(iconv -f GB18030 -t UTF-8 "$prog/Start.htm")" || fail "the start page is not in the system code page"
    [ "$(grep -c $'\r$' "$prog/Start.htm")" -eq "$(wc -l <"$prog/Start.htm")" ] ||
      fail "the start page's lines do not end in CR LF"
    sleep 1
    screenshot start

    # Its one link leads back to the list page.
    read -r left right middle < <(link_line last)
    xdotool mousemove $(((left + right) / 2)) "$middle" sleep 0.1 click 1
    wait_for list_shown_again "$middle" || fail "the start page's link did not lead back to the list"
    click_skin 297 26
    sleep 1

    # The address field has the focus. A typed command link is refused; a
    # typed address opens on Enter.
    stamp=$(page_stamp)
    xdotool windowfocus --sync "$win"
    xdotool type --delay 20 'dal://'
    xdotool key Return
    sleep 1.5
    [ -z "$(windows_named 删除前询问)" ] || fail "the typed command link asked to delete"
    [ "$(page_stamp)" = "$stamp" ] || fail "the typed command link rescanned"
    screenshot refused
    xdotool key ctrl+a
    xdotool type --delay 20 "127.0.0.1:$port/page.html"
    xdotool key Return
    wait_for server_got /page.html || fail "the address field did not open the page"
    wait_for forum_shown || fail "Weber does not show the page typed into the address field"
    screenshot typed
    ;;
  droplink)
    make_cache OneEntry.txt
    start_server
    write_olive_page
    run_to_list_page
    wait_for no_splash || fail "the splash did not go"
    drop_on_weber text/uri-list "http://127.0.0.1:$port/page.html"
    wait_for server_got /page.html || fail "the dropped link was not opened"
    wait_for forum_shown || fail "Weber does not show the dropped link's page"
    screenshot dropped
    # A file manager's Internet shortcut opens the address it holds.
    printf '[InternetShortcut]\r\nURL=http://127.0.0.1:%s/shortcut.html\r\n' "$port" >"$work/视频 clip.url"
    cp "$work/web/page.html" "$work/web/shortcut.html"
    drop_on_weber text/uri-list "$(/usr/bin/python3 -c 'import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$work/视频 clip.url")"
    wait_for server_got /shortcut.html || fail "the dropped URL file's address was not opened"
    ;;
  dropcommand)
    start_on_action_cache
    stamp=$(page_stamp)
    # Text from a chat: a delete-all command link, dropped onto the list.
    drop_on_weber text 'dal://'
    sleep 1.5
    [ -z "$(windows_named 删除前询问)" ] || fail "the dropped command link asked to delete"
    [ "$(page_stamp)" = "$stamp" ] || fail "the dropped command link rescanned"
    in_container "$video_url" || fail "the dropped command link deleted an entry"
    weber_shows_page || fail "the list page is gone"
    screenshot dropped
    ;;
  saveas)
    start_server
    gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! \
      avenc_flv ! flvmux ! filesink location="$work/web/clip.flv" >/dev/null 2>&1 || fail "could not make a video"
    video_url="http://127.0.0.1:$port/clip.flv"
    printf '%s\t%s\t%s\n' "@$work/web/clip.flv" clip.flv "$video_url" >"$work/fixture.txt"
    make_cache "$work/fixture.txt"
    run_to_main_window
    mkdir "$work/saved"

    activate_link "$(video_link 5)"  # [目标另存为]
    wait_for server_got /clip.flv || fail "the source link was not followed"
    wait_for has_window_named '保存' || fail "no save dialog"
    sleep 1
    screenshot dialog
    # An ASCII name: under load xdotool may lose a character it has to map
    # to a key first.
    save_as "$work/saved/my clip.flv"
    wait_for title_is '下载完毕' || fail "the title never read 下载完毕 (it reads $(window_title "$win"))"
    cmp "$work/web/clip.flv" "$work/saved/my clip.flv" || fail "the saved file differs from the served one"
    screenshot saved

    # The link keeps the focus. Cancelled: nothing is written.
    xdotool windowfocus --sync "$win" key Return
    wait_for has_window_named '保存' || fail "no save dialog the second time"
    sleep 1
    xdotool windowfocus --sync "$(window_named '保存')" key Escape
    wait_for dialog_closed || fail "the save dialog did not close"
    sleep 1
    [ "$(ls "$work/saved" | wc -l)" -eq 1 ] || fail "a cancelled download wrote a file"

    # The name that is taken: the user is told, and the file stays as it was.
    echo mine >"$work/saved/taken.flv"
    xdotool windowfocus --sync "$win" key Return
    save_as "$work/saved/taken.flv"
    wait_for test "$(windows_named 下载完毕 | wc -l)" -eq 2 || fail "no message about the taken name"
    screenshot taken
    [ "$(cat "$work/saved/taken.flv")" = mine ] || fail "the taken file was overwritten"
    ;;
  savefail)
    start_download_server
    printf '%s\t%s\t%s\n' 5000 clip.flv "http://127.0.0.1:$download_port/clip.flv" >"$work/fixture.txt"
    make_cache "$work/fixture.txt"
    run_to_main_window
    mkdir "$work/saved"

    activate_link "$(video_link 5)"  # [目标另存为]
    save_as "$work/saved/broken.flv"
    wait_for test "$(windows_named 下载失败 | wc -l)" -eq 2 || fail "the user was not told that the download failed"
    screenshot told
    [ ! -e "$work/saved/broken.flv" ] || fail "the partial file was left"
    ;;
  attachment)
    start_download_server
    make_cache OneEntry.txt
    # The save dialog proposes its name in the home folder (no video folder).
    export HOME="$work/home"
    mkdir "$HOME"
    run_to_main_window
    drop_on_weber text/uri-list "http://127.0.0.1:$download_port/report"
    wait_for has_window_named '保存' || fail "an attachment asked for no name"
    sleep 1
    xdotool windowfocus --sync "$(window_named '保存')" key Return
    wait_for dialog_closed || fail "the save dialog did not take the proposed name"
    wait_for title_is '下载完毕' || fail "the title never read 下载完毕 (it reads $(window_title "$win"))"
    [ "$(cat "$HOME/report.txt")" = $'line one\nline two' ] || fail "the attachment was not saved as proposed"
    weber_shows_page || fail "the list page is gone"
    ;;
  *)
    fail "no such case"
    ;;
esac
