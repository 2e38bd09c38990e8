#!/usr/bin/env bash
# Fetches the web video player that the end-to-end runs of stream recording
# play their streams with (hls.js), pinned, into third_party/downloads/. For
# the tests only: the program never uses it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/fetch-npm-package.sh hls.js 1.7.4 \
  sha512-3GlxGdPvT2YHvQYOt+yOzT/DEior/qJVNIylHA77kgeoBTdQQqi70GwefNEUmHQeNGyjC8U62+bruqW/Tpm+tg== \
  third_party/downloads/hls.js.tgz
