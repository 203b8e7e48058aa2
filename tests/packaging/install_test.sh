#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every file is in its place, and starts
# the installed program on a fresh home: it must find its demo, report templates and charts under
# <prefix>/share/kovaria (nothing beside the program in <prefix>/bin, no data of an installed
# package) and copy them into the user's data folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() {
  for f in "$@"; do
    if [ ! -s "$prefix/$f" ]; then echo "missing: $f"; fail=1; fi
  done
}
id=es.kovaria.Kovaria
expect bin/kovaria share/kovaria/empty.dat "share/kovaria/Comunidad Las Palmeras.kvr" \
  "share/kovaria/Carta Las Palmeras.rvf" share/kovaria/splash.jpg share/kovaria/help/index.html \
  share/kovaria/help/ayuda.css share/kovaria/reports/qryAsociadosDeudores.rtm \
  share/kovaria/charts/Asociados.xml share/kovaria/map/map.html \
  share/kovaria/translations/kovaria_qt_es.qm share/applications/$id.desktop \
  share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/doc/kovaria/copyright \
  share/doc/kovaria/changelog.gz share/man/man1/kovaria.1.gz
if command -v rsvg-convert >/dev/null; then
  for s in 16 22 24 32 48 64 128 256; do expect share/icons/hicolor/${s}x${s}/apps/$id.png; done
fi
[ -x "$prefix/bin/kovaria" ] || { echo "bin/kovaria is not executable"; fail=1; }
# Only the program goes in bin/.
extra=$(ls "$prefix/bin" | grep -v '^kovaria$' || true)
[ -z "$extra" ] || { echo "more than the program in bin/: $extra"; fail=1; }
[ "$fail" -eq 0 ] || exit 1

# The installed program on a fresh home, with no other data folder to find things in.
home=$work/home
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$work/run XDG_DATA_DIRS=$work/none
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
user=$XDG_DATA_HOME/VRQ/Kovaria
"$prefix/bin/kovaria" --demo >"$work/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  if [ -s "$user/Comunidad Las Palmeras.kvr" ] && [ -s "$user/Reports/qryAsociadosDeudores.rtm" ] &&
     [ -s "$user/Charts/Asociados.xml" ]; then
    break
  fi
  kill -0 "$pid" 2>/dev/null || { echo "the program ended:"; cat "$work/out.log"; exit 1; }
  sleep 0.2
done
[ -s "$user/Comunidad Las Palmeras.kvr" ] || { echo "demo not copied"; exit 1; }
cmp "$prefix/share/kovaria/reports/qryAsociadosDeudores.rtm" "$user/Reports/qryAsociadosDeudores.rtm"
cmp "$prefix/share/kovaria/charts/Asociados.xml" "$user/Charts/Asociados.xml"
[ -s "$user/Carta Las Palmeras.rvf" ] || { echo "demo letter not copied"; exit 1; }
echo "installed and found"
