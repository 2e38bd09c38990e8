#!/usr/bin/env bash
# Fetches the web video players that the end-to-end runs of stream recording
# play their streams with (hls.js, Shaka Player, dash.js), pinned, into third_party/downloads/. For
# the tests only: the program never uses it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/fetch-npm-package.sh hls.js 1.7.4 \
  sha512-3GlxGdPvT2YHvQYOt+yOzT/DEior/qJVNIylHA77kgeoBTdQQqi70GwefNEUmHQeNGyjC8U62+bruqW/Tpm+tg== \
  third_party/downloads/hls.js.tgz
# Shaka Player (DASH and HLS, one SourceBuffer per track) and dash.js, for
# the same runs.
scripts/fetch-npm-package.sh shaka-player 5.2.12 \
  sha512-vEsuVDI3+oLh+yqpjXexQZlg2XMUBI0VrqatDuKWacPaxAud6Uph5uCowUPLhUgNG5XKWCpoM4l1r8qYzWH+zg== \
  third_party/downloads/shaka-player.tgz
scripts/fetch-npm-package.sh dashjs 5.3.0 \
  sha512-2Pe1gl4kUX30RkjmGVywT8Frje0a5reGqmqXDqsD/YC/3EkfN1XFuDoBg1p4gnfaHIDcL2KwD/4iqpCKz8tuwA== \
  third_party/downloads/dashjs.tgz
