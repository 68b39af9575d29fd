#!/usr/bin/env bash
# The X server ends under the real game, on the board and then on the main menu: the game says
# so in one line, saves what the player did (the board's game, "InProgress" back at 0) and ends
# with status 1 within 3 s, crashing nowhere and leaving no process behind.
# Usage: run_desktop_gone.sh <Vorns> <vorns.pak> <out dir> <full|windowed>
# Exit 0 passed, 1 failed, 77 skipped (no data or a tool missing).
set -u

APP="$1"
PAK="$2"
OUT="$3"
MODE="$4"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=game_under_xvfb.sh
source "$HERE/game_under_xvfb.sh"

END_LIMIT_MS=3000
LINE="The desktop went away (its display server ended)."

skip_without "$PAK" Xvfb xdotool python3
trap kill_all EXIT
trap 'exit 1' INT TERM
enter_run_folder "$OUT" "$PAK"
fail() { fail_with_windows "$@"; }

# in_progress: the "InProgress" value of the settings file (a DWORD after its name, type and
# length).
in_progress() {
    python3 - "$OUT"/run/home/*/Vorns/settings.dat <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"InProgress")
print(struct.unpack_from("<I", data, at + len("InProgress") + 8)[0] if at >= 0 else "none")
EOF
}

# start <what> [first]: a fresh server and the game on its steady main menu; the first start
# in a window takes it there, and the settings keep it there.
start() {
    : >"$OUT/stderr.txt"
    SCREENS_MARK=0
    start_xvfb "$OUT" 800x600x24 600 || fail "Xvfb did not start ($1)"
    start_game "$APP" "$OUT" 600
    await_screen "$OUT" CMainMenu 240 steady || fail "no main menu ($1)"
    if [ "$MODE" = windowed ] && [ -n "${2:-}" ]; then
        find_window 60 || fail "no game window ($1)"
        xdotool key --window "$WINDOW" alt+Return
        # The game tells the size of its new window once it has one.
        for _ in $(seq 240); do
            grep -q "^Window is" "$OUT/stderr.txt" && break
            sleep 0.25
        done
        grep -q "^Window is" "$OUT/stderr.txt" || fail "no window after Alt+Enter ($1)"
    fi
    find_window 60 || fail "no game window ($1)"
}

click() {
    xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
}

# end_server <what>: ends the X server under the game and checks how the game ended.
end_server() {
    local left took rc pid
    left=$(descendants "$APP_PID")
    touch "$OUT/ended-mark"
    local sent
    sent=$(date +%s%N)
    kill -TERM "$XVFB_PID"
    while [ -d "/proc/$APP_PID" ] && [ "$(awk '{print $3}' "/proc/$APP_PID/stat" 2>/dev/null)" != Z ]; do
        left="$left $(descendants "$APP_PID")"
        if [ $((($(date +%s%N) - sent) / 1000000)) -gt 30000 ]; then
            fail "$1: the game still runs 30 s after its X server ended"
        fi
        sleep 0.02
    done
    took=$((($(date +%s%N) - sent) / 1000000))
    wait "$APP_PID"
    rc=$?
    wait "$XVFB_PID" 2>/dev/null
    APP_PID="" XVFB_PID=""
    echo "$1: status $rc, ${took} ms after the X server ended"
    [ "$rc" -eq 1 ] || fail "$1: status $rc, not 1; $(tail -n 5 "$OUT/stderr.txt")"
    [ "$took" -le "$END_LIMIT_MS" ] || fail "$1: the game took ${took} ms to end"
    [ "$(grep -cxF "$LINE" "$OUT/stderr.txt")" -eq 1 ] ||
        fail "$1: not one line saying the desktop went away: $(tail -n 5 "$OUT/stderr.txt")"
    ! grep -q "Sanitizer\|runtime error" "$OUT/stderr.txt" || fail "$1: a sanitizer report"
    [ -z "$(find "$OUT/run" -name crash.txt)" ] || fail "$1: a crash report was written"
    for pid in $left; do
        [ -d "/proc/$pid" ] && fail "$1: process $pid of the game outlived it"
    done
    [ "$(in_progress)" = 0 ] || fail "$1: InProgress is $(in_progress), not 0"
}

# On the board: the game in play is saved as the server goes.
start "board" first
click 239 261
await_screen "$OUT" CHelp 60 steady || fail "no help before the first game"
click 716 561
await_screen "$OUT" CLandMap 60 steady || fail "no land map"
click 716 561
await_screen "$OUT" CComics 60 steady || fail "no comic"
click 716 561
await_screen "$OUT" Board 60 || fail "no board"
end_server "board"
[ -n "$(find "$OUT"/run/home/*/Vorns/profiles -name '*.sav' -newer "$OUT/ended-mark")" ] ||
    fail "board: the player's file was not saved as the game ended"

# On the main menu, with a game saved.
start "menu"
end_server "menu"
echo "PASSED"
