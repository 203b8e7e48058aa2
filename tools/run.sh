#!/usr/bin/env bash
# Command one: installs what is missing, builds, and starts Kovaria on the demo association.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
export QTWEBENGINE_DISABLE_SANDBOX=1
exec ./build/app/kovaria --demo "$@"
