# Sourced by the benchmarks' run scripts, with BENCH_NAME set: the source and
# build folders (the build folder is the script's first argument), and a
# fresh work folder that goes at exit, with the loopback server that
# start_bench_server starts. The URL cache lies in the work folder, and so
# does every file the program keeps.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
work=$(mktemp -d "/tmp/tavikon-bench-$BENCH_NAME.XXXXXX")
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/web" "$work/cache/Content.IE5"
export TAVIKON_URLCACHE="$work/cache/Content.IE5" XDG_CACHE_HOME="$work/xdg"

# Serves $work/web from a loopback server (tests/e2e/capture-server.py),
# bounded to an hour; its address goes into $site. Arguments go to the
# server (its pacing: --delay-ms, --rate).
start_bench_server() {
  python3 "$source_dir/tests/e2e/capture-server.py" "$work/web" "$work/port" "$work/server.log" \
    --max-seconds 3600 --max-requests 100000 "$@" &
  server=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  site="http://127.0.0.1:$(cat "$work/port")"
}
