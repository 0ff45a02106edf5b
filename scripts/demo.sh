#!/usr/bin/env bash
# Tessel without a machine tool: three simulated machines on pseudo-terminal lines.
#
#   COM1  Demo Mill              machinesim: ASCII, Xon/Xoff, Start/Ready/Stop/End strings
#   COM2  Demo Lathe             lrzsz's rx: receives by XMODEM 1K
#   COM3  Demo Machining Center  machinesim: punches a program for an upload
#
# Everything lives in build/demo/ (made afresh each run; TESSEL_DEMO_DIR chooses another
# folder): the configuration, the port map, the sample programs, the uploads and what the
# machines received. The user's own configuration and window settings are never touched.
#
# With a display Tessel's window opens and you work it as usual. Without one (or with
# --headless) the same window runs off screen and is driven through a download to the mill,
# a download to the lathe and an upload from the machining center; it prints each status
# text and a summary, and the script exits 0 only when all three succeeded.
#
#   bash scripts/demo.sh [--headless] [--screenshot <png>]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$root/build/bin

headless=0
screenshot=
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --screenshot) [ $# -ge 2 ] || { echo "demo: --screenshot needs a file" >&2; exit 2; }
                  screenshot=$(realpath -m "$2"); headless=1; shift ;;
    *) echo "usage: bash scripts/demo.sh [--headless] [--screenshot <png>]" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi

for program in tessel tesseldemo machinesim demoline; do
  if [ ! -x "$bin/$program" ]; then
    echo "demo: $bin/$program is missing; build first: bash scripts/build.sh" >&2
    exit 1
  fi
done
if ! command -v rx >/dev/null; then
  echo "demo: lrzsz's rx is missing; install it: bash scripts/setup.sh" >&2
  exit 1
fi

# TESSEL_DEMO_DIR puts the demo's folder elsewhere. Such a folder is used only when it is empty
# or was made by an earlier demo: the demo never deletes anything else.
demo=$(realpath -m "${TESSEL_DEMO_DIR:-$root/build/demo}")
if [ -n "${TESSEL_DEMO_DIR:-}" ] && [ -d "$demo" ] && [ -n "$(ls -A "$demo")" ] && [ ! -e "$demo/.tessel-demo" ]; then
  echo "demo: $demo holds files of its own; choose an empty folder" >&2
  exit 1
fi
rm -rf "$demo/programs" "$demo/uploads" "$demo/machines" "$demo/settings"
rm -f "$demo/tessel.tesselcfg" "$demo/tessel.ports" "$demo/window.ini"
mkdir -p "$demo/programs" "$demo/uploads" "$demo/machines" "$demo/settings"
touch "$demo/.tessel-demo"
cp demo/O1001.nc demo/O2001.nc "$demo/programs/"
cp demo/O3001.nc "$demo/machines/"
config=$demo/tessel.tesselcfg
ports=$demo/tessel.ports   # the port map Tessel reads beside its configuration

# The template names the demo's folders as placeholders (quoted replacements: a path is taken
# literally, whatever it holds).
template=$(cat demo/tessel.tesselcfg.in; printf x)
template=${template%x}
template=${template//@PROGRAMS@/"$demo/programs"}
template=${template//@UPLOADS@/"$demo/uploads"}
printf '%s' "$template" >"$config"

# The machines run in the background; every one of them is stopped when the script ends.
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start_line <name> <command...>: starts a machine and waits until its line is in the port map
# (each prints its device on its first line of output once it has written the map).
start_line() {
  local name=$1
  shift
  "$@" >"$demo/machines/$name.out" 2>"$demo/machines/$name.log" &
  local pid=$!
  pids+=("$pid")
  local tries
  for tries in $(seq 200); do
    if [ -s "$demo/machines/$name.out" ]; then
      printf '  %-24s %s\n' "$name" "$(head -n 1 "$demo/machines/$name.out")"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  echo "demo: the $name line did not come up:" >&2
  cat "$demo/machines/$name.log" >&2
  exit 1
}

# run_in_background <pid> [closing words]: waits for Tessel (or the driver) and exits with its
# code. Waiting on a background job lets a signal to this script end the demo at once.
run_in_background() {
  local pid=$1 status=0
  pids=("$pid" "${pids[@]}")
  wait "$pid" || status=$?
  if [ -n "${2:-}" ]; then
    echo
    echo "$2"
  fi
  exit "$status"
}

echo "Simulated machines (port map $ports):"
# The mill's control works its tape buffer off slower than the line fills it, so it holds
# Tessel back with Xoff now and then, as a drip-fed control does.
start_line mill "$bin/machinesim" --port-map "$ports" --com 1 --baud 9600 \
  --xon-xoff --drain 400 --high 192 --low 64 \
  --download-start '\x12' --download-ready 'READY' --download-stop '\x14' --download-end 'END' \
  --save "$demo/machines/mill-received.nc"
# The lathe's control: on the download Start string (DC2) it answers READY and starts lrzsz's
# rx, which takes the program by XMODEM; then it waits for the next Start.
start_line lathe sh -c 'cd "$1" && shift && exec "$@"' sh "$demo/machines" \
  "$bin/demoline" --port-map "$ports" --com 2 --start-on '\x12' --ready 'READY' \
  --trace "$demo/machines/lathe.trace" -- rx -c -v -y lathe-received.nc
# The machining center punches its program when Tessel sends the upload Start string; the
# tape ends with % and a Ctrl-Z, which ends the receive at once (without it Tessel would wait
# for 10 s of silence). The machine's upload filter takes the Ctrl-Z out again.
start_line machining-center "$bin/machinesim" --port-map "$ports" --com 3 --baud 9600 --xon-xoff \
  --upload-start '\x12' --upload-ready '%\r\n' --upload-end '%\x1a' \
  --punch "$demo/machines/O3001.nc"

if [ "$headless" -eq 0 ]; then
  cat <<EOF

Tessel opens with the demo configuration. Try:
  Communicate > Download > To: Demo Mill, choose O1001.nc, press Connect, then Transmit
  Communicate > Download > To: Demo Lathe, choose O2001.nc, Connect, Transmit (XMODEM 1K)
  Communicate > Upload > From: Demo Machining Center, name a file, Connect, Receive
What the machines received lands in $demo/machines/. Close Tessel to stop the demo.
EOF
  XDG_CONFIG_HOME="$demo/settings" "$bin/tessel" -c "$config" &
  run_in_background $!
fi

extra=()
if [ -n "$screenshot" ]; then
  extra=(--screenshot "$screenshot")
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_CONFIG_HOME="$demo/settings" "$bin/tesseldemo" -c "$config" \
  --download "Demo Mill" "$demo/programs/O1001.nc" "$demo/machines/mill-received.nc" \
  --download "Demo Lathe" "$demo/programs/O2001.nc" "$demo/machines/lathe-received.nc" \
  --upload "Demo Machining Center" "$demo/uploads/O3001.nc" "$demo/machines/O3001.nc" \
  "${extra[@]}" &
run_in_background $! "Everything of this run is in $demo (programs, uploads, machines)."
