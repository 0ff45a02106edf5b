#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree: programs, help file, presets,
# desktop entries, the NC program type, icon, copyright, the service's API and manual pages,
# and nothing else beside the programs.
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d) db=$(mktemp -d)
trap 'rm -rf "$prefix" "$db"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in tessel tesseld tesselconv tessellink machinesim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
extra=$(ls "$prefix/bin" | grep -vxE 'tessel|tesseld|tesselconv|tessellink|machinesim' || true)
[ -z "$extra" ] || fail "unexpected files in bin/: $extra"

cmp -s "$source/tessel/app/tessel.hlp" "$prefix/share/tessel/tessel.hlp" || fail "help file not in share/tessel/"
cmp -s "$source/tessel/app/tessel.presets" "$prefix/share/tessel/tessel.presets" || fail "control presets not in share/tessel/"
[ -s "$prefix/share/doc/tessel/copyright" ] || fail "no copyright file in share/doc/tessel/"
cmp -s "$source/docs/service-api.md" "$prefix/share/doc/tessel/service-api.md" || fail "the service's API not in share/doc/tessel/"

desktop=$prefix/share/applications/tessel.desktop
[ -f "$desktop" ] || fail "tessel.desktop missing"
grep -qx 'Exec=tessel %f' "$desktop" || fail "Tessel's entry does not take a file"
grep -qx 'Icon=tessel' "$desktop" || fail "Tessel's entry names no icon"
types=$(sed -n 's/^MimeType=//p' "$desktop")
[ "$types" = 'text/x-nc-program;' ] || fail "Tessel's entry is offered for $types, not for NC programs alone"
grep -qx 'Exec=tesselconv' "$prefix/share/applications/tesselconv.desktop" || fail "tesselconv.desktop missing"
desktop-file-validate "$desktop" "$prefix/share/applications/tesselconv.desktop"

# The NC program type as a file manager sees it, beside the system's own types (which give
# .nc to netCDF as well): NC programs are NC programs in either letter case, other text stays
# plain text.
mime=$prefix/share/mime/packages/tessel.xml
[ -f "$mime" ] || fail "the NC program type is not in share/mime/packages/"
mkdir -p "$db/share/mime/packages" "$db/home" "$db/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$mime" "$db/share/mime/packages/"
complaints=$(XDG_DATA_DIRS=$db/share update-mime-database "$db/share/mime" 2>&1) || fail "update-mime-database: $complaints"
[ -z "$complaints" ] || fail "update-mime-database: $complaints"
while read -r name expected; do
  printf '%%\nO1001\nG0 X0 Y0\nM30\n%%\n' >"$db/files/$name"
  type=$(XDG_DATA_DIRS=$db/share XDG_DATA_HOME=$db/home gio info -a standard::content-type "$db/files/$name" |
         sed -n 's/^ *standard::content-type: //p') || fail "gio cannot tell the type of $name"
  [ "$type" = "$expected" ] || fail "$name is taken for $type, not $expected"
done <<'NAMES'
O1001.nc text/x-nc-program
O1001.NC text/x-nc-program
mill.ncc text/x-nc-program
MILL.NCC text/x-nc-program
lathe.tap text/x-nc-program
LATHE.TAP text/x-nc-program
o2001.eia text/x-nc-program
O2001.EIA text/x-nc-program
notes.txt text/plain
NAMES

icon=$prefix/share/icons/hicolor/scalable/apps/tessel.svg
[ -f "$icon" ] || fail "icon missing"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$icon" \
  || fail "icon is not an SVG document"

page_text() { gzip -dc "$prefix/share/man/man1/$1.1.gz" | groff -man -Tutf8 2>/dev/null | col -b; }
for page in tessel tesseld tesselconv tessellink machinesim; do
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

# Each option of tessel that takes the argument after it shows one, in the synopsis and in its
# own entry: otherwise `tessel -d prog.nc` reads as if it loaded prog.nc.
text=$(page_text tessel)
synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<<"$text")
options=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$text")
for option in c m d; do
  grep -qE "\[-$option [a-z]+\]" <<<"$synopsis" || fail "tessel.1: the synopsis shows -$option without its argument"
  grep -qE "^ +-$option [a-z]+$" <<<"$options" || fail "tessel.1: the entry of -$option shows no argument"
done

# Every option tesseld takes has its entry in its page (Qt's own --help-all aside).
options=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$(page_text tesseld)")
for option in $("$prefix/bin/tesseld" --help | grep -oE -- '--[a-z][a-z-]*' | grep -vx -- --help-all | sort -u); do
  grep -qE "^ +$option( |$)" <<<"$options" || fail "tesseld.1: no entry for $option"
done
echo "installed tree complete"
