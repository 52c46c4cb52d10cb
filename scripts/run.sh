#!/usr/bin/env bash
# Builds and starts centroservizi. The program keeps its INI file and, by
# default, its data folder beside itself in build/bin.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found. To run the program without one, start it under Xvfb:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $here/build/bin/centroservizi" >&2
  exit 1
fi
exec "$here/build/bin/centroservizi" "$@"
