#!/usr/bin/env bash
# One session on an X server (run inside xvfb-run): optionally a window
# manager (openbox), the program in a window, and what a user does to that
# window through X (xdotool, wmctrl). What the window showed and what X says
# of it go into OUT as files the tests read.
#
#   window_session.sh SCENARIO PROGRAM OUT [program words...]
#
# Every wait polls with a deadline; nothing sleeps for a fixed time to let
# something happen.
set -u
scenario=$1 program=$2 out=$3
shift 3
shot=$ZIGGURAT_WINDOW_SHOT
log=$out/program.log
: >"$out/facts"

fact() { echo "$1=$2" >>"$out/facts"; }

# Polls a command until it succeeds or the seconds run out.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

start_openbox() {
  openbox --sm-disable >"$out/openbox.log" 2>&1 &
  wm=$!
  wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 0x"
}

start_program() {
  "$program" "$@" >"$log" 2>&1 &
  pid=$!
  # Searching can fail while windows come and go: it is asked again.
  wait_for 30 sh -c "xdotool search --onlyvisible --pid $pid 2>/dev/null | grep -q ."
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
  [ -n "$win" ] || { fact error "no window"; finish; }
  fact window "$win"
  set_ups_done 1
}

# Whether the shot file is there and as long as its header says.
shot_complete() {
  [ -s "$shot" ] || return 1
  local declared
  declared=$(od -An -tu4 -j2 -N4 "$shot" 2>/dev/null | tr -d ' ')
  [ -n "$declared" ] && [ "$(stat -c %s "$shot")" -ge "$declared" ]
}

# n new frames shown: the program writes the shot file anew after each.
frames_shown() {
  for ((i = 0; i < $1; ++i)); do
    rm -f "$shot"
    wait_for 20 shot_complete || return 1
  done
}

# Whether the shot file has not changed for a second: the program shows
# nothing new (a menu loop draws only when the menus change).
shot_settled() {
  local now
  now=$(date +%s%N)
  shot_complete && [ $(((now - $(stat -c %.9Y "$shot" | tr -d .)) / 1000000)) -ge 1000 ]
}

# The last picture shown once the program stops showing new ones.
keep_settled_shot() { wait_for 15 shot_settled; cp "$shot" "$out/$1.bmp"; }

# The next frame's picture, kept under a name. The program writes the file
# anew after every frame: a copy cut short by the next one is made again.
keep_shot() {
  local copy=$out/$1.bmp declared
  for ((attempt = 0; attempt < 20; ++attempt)); do
    frames_shown 1 || return 1
    cp "$shot" "$copy" 2>/dev/null || continue
    declared=$(od -An -tu4 -j2 -N4 "$copy" 2>/dev/null | tr -d ' ')
    [ -n "$declared" ] && [ "$(stat -c %s "$copy")" -eq "$declared" ] && return 0
  done
  return 1
}

geometry() {
  local info
  info=$(xwininfo -id "$win")
  fact "$1_width" "$(echo "$info" | sed -n 's/.*Width: //p')"
  fact "$1_height" "$(echo "$info" | sed -n 's/.*Height: //p')"
  fact "$1_x" "$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')"
  fact "$1_y" "$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')"
}

# A key pressed as a user presses it (XTest) into the program's window.
press() {
  xdotool windowfocus "$win" >/dev/null 2>&1
  xdotool key "$1" >/dev/null 2>&1
}

# Waits until the program has set up Direct3D n times in all (each set-up
# ends with its textures loaded), then for frames drawn after it.
set_ups_done() {
  wait_for 60 sh -c "[ \$(grep -c 'textures loaded' '$log') -ge $1 ]" && frames_shown 2
}

wm_state() { xprop -id "$win" WM_STATE | sed -n 's/.*window state: //p'; }
net_state() { xprop -id "$win" _NET_WM_STATE | sed 's/.*= //'; }

# Processor time of the program in clock ticks (user + system).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

finish() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    # Escape closes an open menu a level at a time, then ends the program.
    press Escape
    press Escape
    press Escape
    if ! wait_for 20 sh -c "! kill -0 $pid"; then
      fact error "the program did not end"
      kill -KILL "$pid"
    fi
  fi
  if [ -n "${pid:-}" ]; then
    wait "$pid"
    fact exit "$?"
  fi
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  exit 0
}

case $scenario in
maximise)
  # The window manager's Maximise, then a click on the drawn File title.
  start_openbox
  start_program "$@"
  geometry before
  wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
  wait_for 10 sh -c "xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED"
  fact net_state "$(net_state)"
  # The program follows the new size with a new set-up.
  set_ups_done 2
  geometry maximised
  keep_shot maximised
  xdotool mousemove --window "$win" 12 8 click 1
  # The menu loop draws only when the menus change: the settled picture is
  # the open menu, whatever frame was on its way when the click came.
  keep_settled_shot menu_open
  ;;
drag)
  # A resize far beyond what the program allows.
  start_openbox
  start_program "$@"
  xdotool windowsize "$win" 1200 900
  set_ups_done 2
  geometry dragged
  keep_shot dragged
  ;;
minimised_idle)
  # Minimised, the program waits: its processor time over a second, then
  # frames again at once after the restore.
  start_openbox
  start_program "$@"
  # Frames first: on a loaded machine the start-up may still be at work,
  # which is not what the idle measure is about.
  frames_shown 2
  xdotool windowminimize "$win"
  wait_for 10 sh -c "xprop -id $win WM_STATE | grep -q Iconic"
  fact minimised_state "$(wm_state)"
  t0=$(cpu_ticks)
  start=$(date +%s%N)
  sleep 1.5
  t1=$(cpu_ticks)
  stop=$(date +%s%N)
  fact idle_ticks "$((t1 - t0))"
  fact idle_ms "$(((stop - start) / 1000000))"
  fact ticks_per_second "$(getconf CLK_TCK)"
  rm -f "$shot"
  start=$(date +%s%N)
  xdotool windowactivate "$win" 2>/dev/null || xdotool windowmap "$win"
  wait_for 10 shot_complete && fact restored_frame_ms "$((($(date +%s%N) - start) / 1000000))"
  fact restored_state "$(wm_state)"
  # In the background (another window has the focus) the program pauses
  # and rests the same way.
  xmessage -title OtherProgram "another program" &
  other_pid=$!
  wait_for 10 sh -c "xdotool search --onlyvisible --name OtherProgram 2>/dev/null | grep -q ."
  other=$(xdotool search --onlyvisible --name OtherProgram 2>/dev/null | head -n1)
  xdotool windowactivate "$other" >/dev/null 2>&1
  wait_for 10 sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = '$other' ]"
  fact background_active "$([ "$(xdotool getactivewindow 2>/dev/null)" = "$other" ] && echo other || echo program)"
  t0=$(cpu_ticks)
  start=$(date +%s%N)
  sleep 1.5
  t1=$(cpu_ticks)
  fact background_ticks "$((t1 - t0))"
  fact background_ms "$((($(date +%s%N) - start) / 1000000))"
  kill "$other_pid" 2>/dev/null
  ;;
mouse_look)
  # Mouse look with the ride paused: moves that leave the window and come
  # back turn the view back where it was; a move while the pointer is
  # outside the window still turns it.
  start_openbox
  start_program "$@"
  press space
  press r
  geometry window
  xdotool mousemove --window "$win" 100 200
  frames_shown 3
  keep_shot start
  for step in 150 150 150 150 150 150; do xdotool mousemove_relative -- "$step" 0; done
  for step in 150 150 150 150 150 150; do xdotool mousemove_relative -- "-$step" 0; done
  frames_shown 3
  keep_shot back
  xdotool mousemove_relative -- 700 0
  xdotool mousemove_relative -- 40 0
  frames_shown 3
  keep_shot outside
  ;;
close_from_outside)
  start_openbox
  start_program "$@"
  xdotool windowclose "$win"
  wait_for 20 sh -c "! kill -0 $pid"
  ;;
fullscreen_click)
  # Full screen, a click on the top row shows the menu bar.
  start_openbox
  start_program "$@"
  press alt+Return
  wait_for 10 sh -c "xprop -id $win _NET_WM_STATE | grep -q FULLSCREEN"
  # The switch sets the device up again; a click during that is not a
  # click on the full-screen frame.
  set_ups_done 2
  geometry fullscreen
  keep_shot fullscreen
  xdotool mousemove 30 2 click 1
  keep_settled_shot top_click
  ;;
fullscreen_bare)
  # Full screen with no window manager, and back.
  start_program "$@"
  geometry window
  press alt+Return
  set_ups_done 2
  geometry fullscreen
  keep_shot fullscreen
  press alt+Return
  set_ups_done 3
  geometry back
  keep_shot back
  ;;
mode_box)
  # The scripted input picks a mode that asks first; the box is answered
  # as a user answers it, with Return.
  start_openbox
  start_program "$@"
  # The box comes up in front, with the focus.
  wait_for 30 sh -c "xdotool getactivewindow 2>/dev/null | grep -qv '^$win\$'"
  box=$(xdotool getactivewindow 2>/dev/null)
  fact box "$([ "$box" != "$win" ] && echo shown || echo none)"
  xdotool key Return
  set_ups_done 2
  fact after_state "$(wm_state)"
  fact after_net_state "$(net_state)"
  geometry after
  keep_shot after
  ;;
*)
  fact error "unknown scenario $scenario"
  ;;
esac
finish
