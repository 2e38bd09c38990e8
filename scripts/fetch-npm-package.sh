#!/usr/bin/env bash
# fetch-npm-package.sh PACKAGE VERSION INTEGRITY TARBALL
# Fetches one pinned version of an npm package as the registry's tarball and
# keeps it as TARBALL only when its SHA-512 is the pinned INTEGRITY (the
# registry's "sha512-..." form). A tarball already there that checks out is
# kept, so runs without a network go on; one that does not is fetched again.
set -euo pipefail

package=$1 version=$2 integrity=$3 tarball=$4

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
downloads=$(dirname "$tarball")
mkdir -p "$downloads"
staging=$(mktemp -d "$downloads/fetch.XXXXXX")
trap 'rm -rf "$staging"' EXIT
echo "fetch-npm-package: fetching $package@$version"
# npm pack only fetches the tarball; --ignore-scripts keeps it from running
# anything of the package's.
(cd "$staging" && npm pack --ignore-scripts --silent "$package@$version" >/dev/null)
fetched=("$staging"/*.tgz)
[ -f "${fetched[0]}" ] || { echo "fetch-npm-package: npm gave no tarball" >&2; exit 1; }
actual=$(integrity_of "${fetched[0]}")
if [ "$actual" != "$integrity" ]; then
  echo "fetch-npm-package: $package@$version has the hash $actual, not the pinned $integrity; not used" >&2
  exit 1
fi
mv "${fetched[0]}" "$tarball"
