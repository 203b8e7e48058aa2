#!/usr/bin/env bash
# Command three: installs what is missing, builds, and makes the Debian package
# build/kovaria_<version>_amd64.deb (CPack), checked by lintian when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
cd build
cpack -G DEB
deb=$(ls -t kovaria_*_amd64.deb | head -n 1)
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
echo "build/$deb"
