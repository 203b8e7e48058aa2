#!/usr/bin/env bash
# Validates the desktop entry, the AppStream metainfo and the file type; skipped (77) when the
# validators are not installed (tools/deps.sh installs desktop-file-utils and appstream).
set -euo pipefail
dir=$1
id=es.kovaria.Kovaria
if ! command -v desktop-file-validate >/dev/null || ! command -v appstreamcli >/dev/null; then
  echo "desktop-file-validate or appstreamcli is not installed"
  exit 77
fi
desktop-file-validate "$dir/$id.desktop"
appstreamcli validate --no-net "$dir/$id.metainfo.xml"
# The file type: well-formed, and what the desktop entry and the metainfo announce.
if command -v xmllint >/dev/null; then
  xmllint --noout "$dir/$id.xml"
fi
grep -q '<mime-type type="application/x-kovaria">' "$dir/$id.xml"
grep -q '<glob pattern="\*.kvr"/>' "$dir/$id.xml"
grep -q '^MimeType=application/x-kovaria;$' "$dir/$id.desktop"
grep -q '<mediatype>application/x-kovaria</mediatype>' "$dir/$id.metainfo.xml"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$dir/$id.metainfo.xml"
grep -q "^Icon=$id$" "$dir/$id.desktop"
echo "valid"
