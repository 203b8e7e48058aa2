#!/usr/bin/env bash
# Command one: installs what is missing, builds, and starts Kovaria on the demo association.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
# The web engine refuses to start its sandbox for root: only then is it turned off, and only here.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec ./build/app/kovaria --demo "$@"
