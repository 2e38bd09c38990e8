#!/usr/bin/env bash
# Sets up, builds and starts the program from its program folder. Without a
# display it starts a virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display; starting the program on a virtual X display (Xvfb)"
  exec xvfb-run -a -s "-screen 0 1024x768x24" build/tavikon/tavikon
fi
exec build/tavikon/tavikon
