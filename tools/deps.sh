#!/usr/bin/env bash
# Installs the Debian packages that Kovaria needs to build, run and test, when they are missing.
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      qt6-base-dev qt6-translations-l10n qt6-l10n-tools qt6-charts-dev qt6-webengine-dev qt6-multimedia-dev
      libgl1-mesa-dev libsqlcipher-dev sqlcipher libicu-dev libxml2-dev libcurl4-openssl-dev libhunspell-dev hunspell-es
      libgtest-dev libgmock-dev libbenchmark-dev libjs-leaflet
      python3 python3-pyftpdlib python3-aiosmtpd openssl poppler-utils xvfb xauth fonts-dejavu-core
      librsvg2-bin desktop-file-utils appstream lintian)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
