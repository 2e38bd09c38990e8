#!/usr/bin/env bash
# Fetches Ruffle, the Flash Player emulator that plays the Flash movies of the
# pages, as the package registry's tarball of one pinned version, and keeps it
# as third_party/downloads/ruffle.tgz only when its SHA-512 is the pinned one.
# A tarball already there that checks out is kept, so runs without a network
# go on; one that does not is fetched again. The build unpacks it into the
# program folder (third_party/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

package=@ruffle-rs/ruffle
version=0.6.0
integrity=sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA==

downloads=third_party/downloads
tarball=$downloads/ruffle.tgz

# The integrity string of a file, in the registry's form: sha512-, then the
# digest in base64.
integrity_of() {
  python3 -c 'import base64, hashlib, sys
print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$1"
}

if [ -f "$tarball" ] && [ "$(integrity_of "$tarball")" = "$integrity" ]; then
  exit 0
fi
rm -f "$tarball"
mkdir -p "$downloads"
staging=$(mktemp -d "$downloads/fetch.XXXXXX")
trap 'rm -rf "$staging"' EXIT
echo "fetch-ruffle: fetching $package@$version"
# npm pack only fetches the tarball; --ignore-scripts keeps it from running
# anything of the package's.
(cd "$staging" && npm pack --ignore-scripts --silent "$package@$version" >/dev/null)
fetched=("$staging"/*.tgz)
[ -f "${fetched[0]}" ] || { echo "fetch-ruffle: npm gave no tarball" >&2; exit 1; }
actual=$(integrity_of "${fetched[0]}")
if [ "$actual" != "$integrity" ]; then
  echo "fetch-ruffle: $package@$version has the hash $actual, not the pinned $integrity; not used" >&2
  exit 1
fi
mv "${fetched[0]}" "$tarball"
