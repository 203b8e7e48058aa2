#!/usr/bin/env bash
# Command two: installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
