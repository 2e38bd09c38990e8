# Sourced by the benchmarks' run scripts, with BENCH_NAME set: the source and
# build folders (the build folder is the script's first argument), and a
# fresh work folder that goes at exit, with the loopback server the script
# starts (its process in $server). The URL cache lies in the work folder,
# and so does every file the program keeps.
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
