#!/usr/bin/env bash
# Installs the Debian packages Terravant builds, runs and tests with.
# Does nothing when everything is present; refreshes the package lists once otherwise.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev qt6-webchannel-dev
  qt6-translations-l10n
  libgl-dev libxkbcommon-dev
  libproj-dev proj-data proj-bin
  libgdal-dev gdal-bin
  libshp-dev libzip-dev
  libjs-leaflet
  libspdlog-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  geographiclib-tools poppler-utils
  xvfb xauth xdotool imagemagick fonts-dejavu-core fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
