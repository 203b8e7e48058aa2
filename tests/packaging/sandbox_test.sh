#!/usr/bin/env bash
# The web engine's sandbox stays on for the program's users: no source of the program turns it
# off; only the build folder's scripts may (tools/run.sh, as root) and the tests.
set -euo pipefail
src=$1
found=$(grep -rnE 'QTWEBENGINE_DISABLE_SANDBOX|no-sandbox|disable-sandbox' \
  "$src/Comunes" "$src/app" "$src/platform" "$src/bank" "$src/packaging" || true)
if [ -n "$found" ]; then
  echo "the program turns the web engine's sandbox off:"
  echo "$found"
  exit 1
fi
echo "sandbox left on"
