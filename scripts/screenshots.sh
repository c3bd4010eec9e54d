#!/usr/bin/env bash
# Runs the real window under a virtual X server and saves PNGs of its main states.
set -euo pipefail
BUILD=${1:-build}
OUT="$BUILD/screenshots"
cmake --build "$BUILD" --target terravant_screenshots -j"$(nproc)"
mkdir -p "$OUT"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/bin/terravant_screenshots" "$OUT"
echo "Screenshots in $OUT"
