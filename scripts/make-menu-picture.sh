#!/usr/bin/env bash
# Makes docs/menu.png: the program in its SDL window under Xvfb with the
# Modes menu open, taken from the X screen itself. The program gets F10, M
# and Down through its scripted input (the same key messages the keyboard
# gives), so the picture shows what a person sees after pressing them.
# Usage: scripts/make-menu-picture.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
docs=$(pwd)/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing: scripts/install-deps.sh installs it" >&2; exit 1; }

# F10 opens the bar, M the Modes menu, Down highlights its first item. The
# menu loop counts one scripted frame per pass while it waits, so the menu
# stays open until the Escapes far later; "close" ends the program.
cat > "$work/input.txt" <<'INPUT'
60 keydown VK_F10
61 keyup VK_F10
62 keydown M
63 keyup M
64 keydown VK_DOWN
65 keyup VK_DOWN
3000 keydown VK_ESCAPE
3001 keyup VK_ESCAPE
3002 keydown VK_ESCAPE
3003 keyup VK_ESCAPE
3010 close
INPUT

cat > "$work/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
# Inside Xvfb: runs the program, waits for the highlighted menu item (its
# colour on the screen), takes the screen and ends the program.
set -u
work=$1 build=$2
(cd "$work" && ZIGGURAT_BACKEND=sdl ZIGGURAT_INPUT="$work/input.txt" exec "$build/ziggurat" > "$work/run.log" 2>&1) &
program=$!
for _ in $(seq 1 240); do
  sleep 0.5
  kill -0 "$program" 2> /dev/null || break
  import -window root "$work/screen.png" 2> /dev/null || continue
  # The menus' highlight colour (0x3169C6) on the menu row, the window's
  # top 19 rows: the Modes title, lit while its menu is open.
  lit=$(convert "$work/screen.png" -trim +repage -crop x19+0+0 +repage -fill white -opaque '#3169C6' \
        -fill black +opaque white -format '%[fx:int(mean*w*h)]' info: 2> /dev/null)
  if [ "${lit:-0}" -gt 300 ]; then
    sleep 0.3
    import -window root "$work/screen.png"
    kill "$program" 2> /dev/null
    wait "$program" 2> /dev/null
    exit 0
  fi
done
kill "$program" 2> /dev/null
wait "$program" 2> /dev/null
exit 1
SHOOT
chmod +x "$work/shoot.sh"

if ! xvfb-run -a -s "-screen 0 1024x768x24" "$work/shoot.sh" "$work" "$build"; then
  echo "the menu did not open; the program's log:" >&2
  cat "$work/run.log" >&2 || true
  exit 1
fi
# The window on the black root: cut away the black around it.
convert "$work/screen.png" -trim +repage "$docs/menu.png"
echo "docs/menu.png"
