#!/bin/bash
# Remakes the caches in data/ from the real browsers:
#   browsercache/tests/make-test-caches.sh
# Media made with ffmpeg are served from 127.0.0.1 (test-cache-server.py) to
# a fresh headless Chromium and a fresh headless Firefox, whose page
# (test-cache-page.html) plays an MP4 and an MP3 to the end, fetches an FLV
# and a WebM whole, leaves a slowly served video after 2 s and aborts a fetch
# of it after 2 s. The caches they leave replace data/chromium and
# data/firefox, and the served files data/served.
# Needs chromium, firefox-esr, ffmpeg and python3; installs none of them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
data=$here/data
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in chromium firefox-esr ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install $tool)" >&2; exit 1; }
done

# Small media, so the committed caches stay small. The long video is
# sent slowly, so 2 s of it is a part that spans several 64 KiB ranges.
media=$work/served
mkdir -p "$media"
make() { ffmpeg -v error -nostdin -y "$@"; }
video="-f lavfi -i testsrc=size=320x240:rate=25"
tone="-f lavfi -i sine=frequency=440"
make $video:duration=4 $tone:duration=4 -c:v libx264 -preset veryfast -b:v 350k -c:a aac -b:a 48k \
  -movflags +faststart "$media/clip.mp4"
make $tone:duration=6 -c:a libmp3lame -b:a 48k "$media/song.mp3"
make $video:duration=4 $tone:duration=4 -c:v flv -b:v 200k -c:a libmp3lame -ar 44100 -b:a 48k "$media/clip.flv"
make $video:duration=4 $tone:duration=4 -c:v libvpx -b:v 200k -c:a libopus -b:a 48k "$media/clip.webm"
make -f lavfi -i testsrc2=size=320x240:rate=25:duration=16 $tone:duration=16 -c:v libx264 -preset veryfast \
  -b:v 360k -c:a aac -b:a 48k -movflags +faststart "$media/long.mp4"
cp "$here/test-cache-page.html" "$media/index.html"

# Runs one browser on the page until the page says it is done, then ends it
# as a user's session ends (SIGTERM).
run() {
  local name=$1
  shift
  rm -f "$work/done" "$work/port"
  python3 "$here/test-cache-server.py" "$media" "$work/port" "$work/done" > "$work/$name.log" &
  server=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  local url=http://127.0.0.1:$(cat "$work/port")/index.html
  HOME=$work/home XDG_CACHE_HOME=$work/home/.cache "$@" "$url" > "$work/$name.browser.log" 2>&1 &
  local browser=$!
  for _ in $(seq 120); do [ -e "$work/done" ] && break; sleep 1; done
  sleep 2
  kill -TERM "$browser" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$browser" 2>/dev/null || break; sleep 1; done
  kill -KILL "$browser" 2>/dev/null || true
  wait "$browser" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
  echo "$name:"
  sed 's/^/  /' "$work/$name.log"
  [ -e "$work/done" ] || { echo "$name did not finish the page" >&2; exit 1; }
}

# Everything but the loopback goes to a closed port, so neither browser
# reaches beyond this machine.
mkdir -p "$work/home"
run chromium chromium --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
  --mute-audio --autoplay-policy=no-user-gesture-required --disable-background-networking \
  --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9 \
  --user-data-dir="$work/chromium"

mkdir -p "$work/firefox"
cat > "$work/firefox/user.js" <<'PREFS'
user_pref("media.autoplay.default", 0);
user_pref("media.autoplay.blocking_policy", 0);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.no_proxies_on", "127.0.0.1");
user_pref("network.proxy.allow_hijacking_localhost", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("browser.safebrowsing.downloads.remote.enabled", false);
PREFS
run firefox firefox-esr --headless --no-remote -profile "$work/firefox"

rm -rf "$data/chromium" "$data/firefox" "$data/served"
mkdir -p "$data"
cp -r "$work/chromium/Default/Cache/Cache_Data" "$data/chromium"
cp -r "$work/firefox/cache2" "$data/firefox"
rm -rf "$data/firefox/doomed" "$data/firefox/trash"*
rm "$media/index.html"
cp -r "$media" "$data/served"
du -sh "$data"/*
