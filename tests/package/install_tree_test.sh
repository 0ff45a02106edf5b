#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree: programs, help file,
# desktop entries, icon, copyright and manual pages, and nothing else beside the programs.
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in tessel tesselconv tessellink machinesim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
extra=$(ls "$prefix/bin" | grep -vxE 'tessel|tesselconv|tessellink|machinesim' || true)
[ -z "$extra" ] || fail "unexpected files in bin/: $extra"

cmp -s "$source/tessel/app/tessel.hlp" "$prefix/share/tessel/tessel.hlp" || fail "help file not in share/tessel/"
[ -s "$prefix/share/doc/tessel/copyright" ] || fail "no copyright file in share/doc/tessel/"

desktop=$prefix/share/applications/tessel.desktop
[ -f "$desktop" ] || fail "tessel.desktop missing"
grep -qx 'Exec=tessel %f' "$desktop" || fail "Tessel's entry does not take a file"
grep -qx 'Icon=tessel' "$desktop" || fail "Tessel's entry names no icon"
grep -E '^MimeType=' "$desktop" | grep -q 'text/plain;' || fail "Tessel's entry is not offered for text files"
grep -qx 'Exec=tesselconv' "$prefix/share/applications/tesselconv.desktop" || fail "tesselconv.desktop missing"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" "$prefix/share/applications/tesselconv.desktop"
fi

icon=$prefix/share/icons/hicolor/scalable/apps/tessel.svg
[ -f "$icon" ] || fail "icon missing"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$icon" \
  || fail "icon is not an SVG document"

page_text() { gzip -dc "$prefix/share/man/man1/$1.1.gz" | groff -man -Tutf8 2>/dev/null | col -b; }
for page in tessel tesselconv tessellink machinesim; do
  file=$prefix/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "manual page $page.1.gz missing"
  gzip -t "$file" 2>/dev/null || fail "$page.1.gz is not compressed"
  warnings=$(gzip -dc "$file" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  text=$(page_text "$page")
  for section in NAME SYNOPSIS 'EXIT STATUS'; do
    grep -q "^$section" <<<"$text" || fail "$page.1 has no $section section"
  done
done

echo "installed tree complete"
