#!/usr/bin/env bash
# The window soak: the program in a real SDL window on an X server (Xvfb) with
# a window manager (openbox) for many frames of scripted use: the comparison
# view stepped with D (word COMPARE), the Z buffer switched off and on from
# the Buffering menu, full screen and back with Alt+Enter, the display mode's
# depth changed from the Modes menu in full screen, and the devices changed by their
# menu commands. The same 1,000 frames of use repeat to the end, the view
# standing still, except in the first 1,000, which also warm up: there the
# comparison view shows the sources while the view turns and moves, which
# fills the view's cache of sources (16 walls, about 17 MB each). With --still the warm-up does
# not turn or move either (fewer sources to make: a quick run). Each frame waits for the sources
# of the walls it shows (ZIGGURAT_COMPARE_WAIT=1), so that the cache is full at
# the same frame on any machine and no sample meets a source half made.
#
# The first pick turns VSync off (Buffering menu), so that frames come as
# fast as they are drawn.
#
# Every N frames (a `command 19804` in the script, which writes the mode line
# "WxHxBPP ... fps") it samples the program: its resident memory (VmRSS), its
# open file descriptors (/proc/PID/fd) and what it holds in the X server
# (xrestop: windows, GCs, pixmaps, pictures, fonts, cursors and the rest, over
# every X connection but the window manager's, xrestop's own and the
# server's). It writes them as a CSV curve, one file per renderer, and fails
# when, after the first 1,000 frames, resident memory grows more than the
# bound (default 5 MB) above its first sample at the same point of the
# 1,000-frame cycle, or the descriptors or X resources grow at all.
#
#   scripts/soak-window.sh [--frames N] [--every N] [--renderer software|gl]...
#                          [--build DIR] [--out DIR] [--rss-bound-mb MB|none]
#                          [--screen WxH] [--still]
#   (defaults: 20000 frames, every 250, both renderers, build, BUILD/soak-window,
#   5, 1280x1024)
#
# It is not a timing: run it on any cores (taskset -c 0-9 scripts/soak-window.sh).
# Exit status: 0 when nothing grew, 1 when something did or the program did
# not end cleanly, 2 for a bad argument, 77 when a tool it needs is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=20000 every=250 build=build out="" bound=5 renderers=() screen=1280x1024 still=0
inner=""
while [ $# -gt 0 ]; do
  case $1 in
    --frames) frames=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    --renderer) renderers+=("$2"); shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --rss-bound-mb) bound=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --still) still=1; shift ;;
    --inner) inner=$2; shift 2 ;;
    *) echo "soak-window: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ ${#renderers[@]} -eq 0 ] && renderers=(software gl)
out=${out:-$build/soak-window}
cycle=1000
# The X server's screen has one size: the full-screen modes are it at 16 and
# 32 bits.
if [ "$frames" -lt $((3 * cycle)) ] || [ $((cycle % every)) -ne 0 ]; then
  echo "soak-window: --frames must be at least $((3 * cycle)) and --every must divide $cycle" >&2
  exit 2
fi

# ---- Outside the X server: one server per renderer, each run in turn. ------

if [ -z "$inner" ]; then
  for t in xvfb-run openbox xrestop; do
    command -v $t >/dev/null || { echo "soak-window: $t is missing (scripts/install-deps.sh installs it)" >&2; exit 77; }
  done
  [ -x "$build/ziggurat" ] || { echo "soak-window: $build/ziggurat is missing; build it first" >&2; exit 1; }
  mkdir -p "$out"
  failed=0
  for r in "${renderers[@]}"; do
    xvfb-run -a -s "-screen 0 ${screen}x24" "$0" --inner "$r" --frames "$frames" --every "$every" \
      --build "$build" --out "$out" --rss-bound-mb "$bound" --screen "$screen" \
      $([ $still = 1 ] && echo --still) || failed=1
  done
  exit $failed
fi

# ---- Inside the X server: one renderer. ------------------------------------

renderer=$inner
csv=$out/soak-$renderer.csv
log=$out/soak-$renderer.log
script=$out/soak-$renderer.input

# Polls a command until it succeeds or the seconds run out.
wait_for() {
  local seconds=$1 deadline
  shift
  deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

# The warm-up's views: the sources shown while turning and moving.
warm_up() {
  echo "5 menu Buffering/VSync"  # off: frames as fast as they are drawn
  echo "20 keydown D"; echo "21 keyup D"
  if [ $still = 0 ]; then
    echo "40 keydown VK_LEFT"; echo "600 keyup VK_LEFT"
    echo "620 keydown VK_UP"; echo "800 keyup VK_UP"
  fi
  echo "850 keydown D"; echo "851 keyup D"
  echo "900 keydown D"; echo "901 keyup D"
}

# One cycle of use, its events at frame offsets kept 50 frames away from the
# samples (every N frames from the cycle's start), so that each sample sees
# a settled state.
# The first cycle steps the views as the warm-up does instead (views=0).
cycle_events() {
  local f=$1 views=${2:-1}
  if [ "$views" = 1 ]; then
    echo "$((f + 60)) keydown D"; echo "$((f + 61)) keyup D"
    echo "$((f + 100)) keydown D"; echo "$((f + 101)) keyup D"
    echo "$((f + 140)) keydown D"; echo "$((f + 141)) keyup D"
  fi
  echo "$((f + 170)) menu Buffering/Z Buffer"
  echo "$((f + 200)) menu Buffering/Z Buffer"
  echo "$((f + 300)) keydown VK_MENU"; echo "$((f + 301)) keydown VK_RETURN"
  echo "$((f + 302)) keyup VK_RETURN"; echo "$((f + 303)) keyup VK_MENU"
  echo "$((f + 360)) menu Modes/${screen}x16"
  echo "$((f + 420)) menu Modes/${screen}x32"
  echo "$((f + 560)) keydown VK_MENU"; echo "$((f + 561)) keydown VK_RETURN"
  echo "$((f + 562)) keyup VK_RETURN"; echo "$((f + 563)) keyup VK_MENU"
  echo "$((f + 620)) command 29821"   # Direct3D HAL
  echo "$((f + 680)) command 29820"   # the RGB device
  echo "$((f + 820)) command 29822"   # Direct3D T&L HAL
}

{
  warm_up
  cycle_events 0 0
  for ((f = cycle; f < frames; f += cycle)); do cycle_events "$f"; done
  for ((f = every; f <= frames; f += every)); do echo "$f command 19804"; done
  echo "$((frames + 50)) close"
} | sort -n -s -k1,1 >"$script"

openbox --sm-disable >"$out/openbox-$renderer.log" 2>&1 &
wm=$!
wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 0x" || { echo "soak-window: openbox did not start" >&2; exit 1; }

: >"$log"  # before the sampler reads it: no line of an earlier run is counted
ZIGGURAT_BACKEND=sdl ZIGGURAT_RENDERER=$renderer ZIGGURAT_INPUT=$script ZIGGURAT_CLOCK_STEP_MS=20 \
  ZIGGURAT_COMPARE_WAIT=1 ZIGGURAT_MSGBOX=ok "$build/ziggurat" COMPARE >"$log" 2>&1 &
pid=$!

# What the program holds in the X server: "clients,resources,pixmap_bytes"
# over every connection but the server's (resource base 0), the window
# manager's and xrestop's.
x_resources() {
  xrestop -b -m 1 2>/dev/null | awk '
    function flush() { if (open && keep) { clients++; total += n; bytes += pb } open = 0 }
    / - .* \( PID:/ { flush(); open = 1; keep = ($0 !~ / - (Openbox|xrestop) \(/); n = 0; pb = 0; next }
    /res_base *: 0$/ { keep = 0 }
    /^\t(windows|GCs|fonts|pixmaps|pictures|glyphsets|colormaps|passive grabs|cursors|unknowns) *:/ { n += $NF }
    /^\tpixmap bytes *:/ { pb = $NF }
    END { flush(); printf "%d,%d,%d\n", clients, total, bytes }'
}

echo "frame,seconds,rss_kb,fds,x_clients,x_resources,x_pixmap_bytes" >"$csv"
# A run that shows no new sample for 5 minutes, or has not ended in its
# time, is stopped (its verdict then fails).
marks=0 start=$SECONDS deadline=$((SECONDS + 60 + frames / 2)) lastMark=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  if [ $SECONDS -ge $deadline ] || [ $((SECONDS - lastMark)) -ge 300 ]; then
    echo "soak-window: $renderer: stuck after $((SECONDS - start)) s at frame $((marks * every)); stopping it" >&2
    kill -TERM "$pid"
    sleep 5
    kill -KILL "$pid" 2>/dev/null || true
    break
  fi
  now=$(grep -cE '^[0-9]+x[0-9]+x[0-9]+ .* fps$' "$log" || true)
  while [ "$now" -gt "$marks" ]; do
    marks=$((marks + 1)) lastMark=$SECONDS
    rss=$(awk '/^VmRSS:/ { print $2 }' /proc/$pid/status 2>/dev/null || true)
    fds=$(ls /proc/$pid/fd 2>/dev/null | wc -l)
    [ -n "$rss" ] || break
    echo "$((marks * every)),$((SECONDS - start)),$rss,$fds,$(x_resources)" >>"$csv"
  done
  sleep 0.02
done
status=0
wait "$pid" || status=$?
kill "$wm" 2>/dev/null || true

# The verdict: the program ended by its script through its normal shut-down,
# and nothing grew after the first cycle.
verdict=0
if [ $status -ne 0 ] || ! grep -q "Gantry : End of program" "$log"; then
  echo "soak-window: $renderer: the program ended with status $status (see $log)" >&2
  verdict=1
fi
summary=$(awk -F, -v cycle=$cycle -v every="$every" -v bound="$bound" -v frames="$frames" '
  NR == 1 { next }
  {
    f = $1; phase = f % cycle; samples++
    if (f <= cycle) next
    if (!(phase in rss0)) { rss0[phase] = $3; fd0[phase] = $4; xc0[phase] = $5; xr0[phase] = $6 }
    if (first == "") first = $3
    last = $3; if ($3 > max) max = $3
    if ($3 - rss0[phase] > grow) grow = $3 - rss0[phase]
    if ($4 > fd0[phase] && $4 - fd0[phase] > fdGrow) fdGrow = $4 - fd0[phase]
    if ($5 > xc0[phase] && $5 - xc0[phase] > xcGrow) xcGrow = $5 - xc0[phase]
    if ($6 > xr0[phase] && $6 - xr0[phase] > xrGrow) xrGrow = $6 - xr0[phase]
    fds = fds ? fds : $4; fdsLast = $4; xr = xr ? xr : $6; xrLast = $6
    if ($4 > fdsMax) fdsMax = $4; if ($6 > xrMax) xrMax = $6
    lastFrame = f
  }
  END {
    printf "samples %d, last at frame %d; after frame %d: RSS first %d kB, last %d kB, max %d kB, most growth over the second %d frames %d kB; fds first %d, last %d, max %d, growth %d; X resources first %d, last %d, max %d, growth %d; X clients growth %d\n",
      samples, lastFrame, cycle, first, last, max, cycle, grow, fds, fdsLast, fdsMax, fdGrow, xr, xrLast, xrMax, xrGrow, xcGrow
    bad = 0
    if (lastFrame < frames) { print "too few samples: the last is at frame " lastFrame; bad = 1 }
    if (bound != "none" && grow > bound * 1024) { print "resident memory grew by " grow " kB"; bad = 1 }
    if (fdGrow > 0) { print "file descriptors grew by " fdGrow; bad = 1 }
    if (xrGrow > 0 || xcGrow > 0) { print "X resources grew by " xrGrow " (clients by " xcGrow ")"; bad = 1 }
    exit bad
  }' "$csv") || verdict=1
echo "soak-window: $renderer: $summary"
echo "soak-window: $renderer: curve in $csv, program output in $log"
exit $verdict
