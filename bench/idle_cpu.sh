#!/usr/bin/env bash
# How much of one core the running game costs while a player looks at it: the main menu, the
# land map and level 1 left alone, then level 1 played and its STAGE COMPLETE dialog (the demo
# won_level1.dmo beside this script, replayed at its own speed: six swaps with their cascades,
# then the dialog for half a minute, so every run plays the same), each sampled for SECONDS (20
# by default) from the kernel's count of the process's user and system time. The game runs in an
# 800x600 window on a private X server, or full screen over the whole of it; a screenshot of each
# sampled screen is kept beside the figures. Two runs at once, each with its own out dir, compare
# two builds or the two modes side by side.
#
# Usage: bench/idle_cpu.sh <program> <vorns.pak> [<out dir>] [SECONDS]
#   PERF=1 also records where the time goes (perf record -g) and prints the top of the report.
#   MODE=full measures the game full screen instead of in its window.
#   DESKTOP=<width>x<height> is the private screen's size (1024x768 by default).
set -u

APP="${1:-}"
PAK="${2:-}"
OUT="${3:-/tmp/vorns-idle-cpu}"
SECONDS_SAMPLED="${4:-20}"
MODE="${MODE:-window}"
DESKTOP="${DESKTOP:-1024x768}"
# shellcheck source=SCRIPTDIR/../tests/smoke/game_under_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/smoke/game_under_xvfb.sh"
if [ -z "$APP" ] || [ ! -x "$APP" ] || [ ! -f "$PAK" ]; then
    echo "usage: $0 <program> <vorns.pak> [<out dir>] [seconds]" >&2
    exit 2
fi
if [ "$MODE" != window ] && [ "$MODE" != full ]; then
    echo "MODE is window or full, not '$MODE'" >&2
    exit 2
fi
if ! [[ "$DESKTOP" =~ ^([0-9]+)x([0-9]+)$ ]]; then
    echo "DESKTOP is <width>x<height>, not '$DESKTOP'" >&2
    exit 2
fi
DESKTOP_W=${BASH_REMATCH[1]}
DESKTOP_H=${BASH_REMATCH[2]}
if ! missing=$(first_missing_tool Xvfb xdotool xwd convert); then
    echo "$missing is missing" >&2
    exit 2
fi

APP="$(absolute_path "$APP")"
make_run_folder "$OUT" "$PAK"
OUT="$(cd "$OUT" && pwd)"
trap_cleanup
start_xvfb "$OUT" "${DESKTOP}x24" || { echo "the private X server did not start" >&2; exit 1; }
start_game "$APP" "$OUT"
find_window || { echo "no game window" >&2; exit 1; }
# The game starts full screen, a replayed demo in its window; Alt+Enter switches either to the
# mode measured.
SIZE=800x600
[ "$MODE" = window ] || SIZE="${DESKTOP_W}x${DESKTOP_H}"
window_size() { xdotool getwindowgeometry "$WINDOW" 2>/dev/null | awk '/Geometry/ {print $2}'; }
switch_to_mode() {
    sleep 1
    if [ "$(window_size)" != "$SIZE" ]; then
        xdotool key --clearmodifiers alt+Return
        for _ in $(seq 40); do
            sleep 0.25
            find_window 1 && [ "$(window_size)" = "$SIZE" ] && return 0
        done
        echo "the game's window did not become $SIZE" >&2
        exit 1
    fi
}
switch_to_mode

# Full screen, the 800x600 picture is scaled to the largest size of its shape, centred; a point
# of the picture is clicked at the first screen pixel that shows it, as the game maps it back.
FIT_X=0 FIT_Y=0 FIT_W=800 FIT_H=600
if [ "$MODE" = full ]; then
    if [ $((DESKTOP_W * 600)) -le $((DESKTOP_H * 800)) ]; then
        FIT_W=$DESKTOP_W
        FIT_H=$(((2 * 600 * DESKTOP_W / 800 + 1) / 2))
    else
        FIT_H=$DESKTOP_H
        FIT_W=$(((2 * 800 * DESKTOP_H / 600 + 1) / 2))
    fi
    FIT_X=$(((DESKTOP_W - FIT_W) / 2))
    FIT_Y=$(((DESKTOP_H - FIT_H) / 2))
fi
at_x() { echo $((FIT_X + ($1 * FIT_W + 799) / 800)); }
at_y() { echo $((FIT_Y + ($1 * FIT_H + 599) / 600)); }
hover() { xdotool mousemove --window "$WINDOW" "$(at_x "$1")" "$(at_y "$2")"; }
click() { xdotool mousemove --window "$WINDOW" "$(at_x "$1")" "$(at_y "$2")" click 1; }

# stop_at <what>: a screen the game did not reach ends the run; a row printed after it would
# measure another screen under its name.
stop_at() {
    echo "idle_cpu.sh: the game did not reach $1; stopped there" >&2
    exit 1
}
# reach <class> <shown|steady> <what>: waits for the game's word that it shows the screen (steady:
# faded in, its buttons acting; a click before that is taken by the fade and lost).
reach() {
    await_screen "$OUT" "$1" 240 "$2" || stop_at "$3 ($1)"
}
# looks <x> <y> <width> <height> <dark|light>...: each rectangle of the 800x600 picture, as the
# screen shows it now, is on the whole dark (mean under 0.4) or light (over 0.6). For what the
# game does not log: the tutor's bubble and the STAGE COMPLETE dialog.
looks() {
    local crops=() wanted=()
    while [ $# -ge 5 ]; do
        crops+=('(' -clone 0 -crop "$(($3 * FIT_W / 800))x$(($4 * FIT_H / 600))+$(at_x "$1")+$(at_y "$2")"
            +repage ')')
        wanted+=("$5")
        shift 5
    done
    xwd -id "$WINDOW" -silent 2>/dev/null |
        convert xwd:- "${crops[@]}" -delete 0 -format '%[fx:mean]\n' info: 2>/dev/null |
        awk -v wanted="${wanted[*]}" 'BEGIN { n = split(wanted, w, " ") }
            { ok += w[NR] == "dark" ? $1 < 0.4 : $1 > 0.6 } END { exit !(NR == n && ok == n) }'
}
# board_built: every cell of level 1's 8x8 field has its block; a cell's middle is then darker in
# its darkest channel than an empty cell's pale tile over the sky and the hills.
board_built() {
    xwd -id "$WINDOW" -silent 2>/dev/null |
        convert xwd:- -crop "$((344 * FIT_W / 800))x$((344 * FIT_H / 600))+$(at_x 293)+$(at_y 107)" \
            +repage -crop 8x8@ +repage -gravity center -crop 26%x26%+0+0 +repage \
            -format '%[fx:min(mean.r, min(mean.g, mean.b))]\n' info: 2>/dev/null |
        awk '$1 >= 0.47 { pale++ } END { exit !(NR == 64 && !pale) }'
}
# wait_until <seconds> <command...>: waits until the command succeeds; fails when it has not by
# then, or the game has ended.
wait_until() {
    local deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        runs APP && [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.25
    done
}
ticks() { awk '{print $14 + $15}' "/proc/${1:-$APP_PID}/stat"; }

# sample <name>: percent of one core over SECONDS_SAMPLED, the game's and beside it the X
# server's (which scales the full-screen picture where it can).
sample() {
    local hz before after serverBefore serverAfter perfPid=""
    hz=$(getconf CLK_TCK)
    if [ "${PERF:-0}" = 1 ]; then
        perf record -g -o "$OUT/$1.perf" -p "$APP_PID" -- sleep "$SECONDS_SAMPLED" \
            >/dev/null 2>&1 &
        perfPid=$!
    fi
    before=$(ticks)
    serverBefore=$(ticks "$XVFB_PID")
    sleep "$SECONDS_SAMPLED"
    after=$(ticks)
    serverAfter=$(ticks "$XVFB_PID")
    [ -n "$perfPid" ] && wait "$perfPid"
    xwd -root -silent | convert xwd:- "$OUT/$1.png"
    awk -v n="$1" -v t=$((after - before)) -v x=$((serverAfter - serverBefore)) -v hz="$hz" \
        -v s="$SECONDS_SAMPLED" 'BEGIN { printf "%-6s %5.1f%% of a core over %d s, the X server %.1f%%\n",
            n, 100 * t / hz / s, s, 100 * x / hz / s }'
    if [ -n "$perfPid" ]; then
        perf report -i "$OUT/$1.perf" --no-children --percent-limit 2 --stdio 2>/dev/null |
            grep -E '^ +[0-9]' | head -n 15
    fi
}

reach CMainMenu steady "the main menu"
sample menu
# A profile, then NEW GAME through the rules, the land map (sampled) and the story to level 1,
# each click once the screen it is meant for is steady. The profile dialog takes its clicks and
# keys as they come (it opens and closes within the click that asks), so only the profile it made
# is waited for; a dialog still open would take the click on NEW GAME, and the rules not come.
click 239 223
click 396 137
xdotool type --delay 30 "Bench"
click 397 161
click 296 458
profile_made() { [ -n "$(find "$OUT/run/home" -name Bench.sav 2>/dev/null)" ]; }
wait_until 240 profile_made || stop_at "the profile dialog (CEditProfile) with its new profile"
click 239 261
reach CHelp steady "the rules"
click 716 561
reach CLandMap steady "the land map"
sample map
click 716 561
reach CComics steady "the story"
click 716 561
reach Board shown "level 1"
# The tutor's first bubble, about the level bar, pauses the board before its blocks come, until
# a key or a click takes it away, but not in its first half second. A key again and again (Shift,
# which the board itself ignores) rather than a click: a click after the bubble went would pick a
# block. The pointer rests on the board as the bubble goes, as a player's would; the sample starts
# once the blocks have flown in.
BUBBLE_BODY=(490 195 210 16)
wait_until 240 looks "${BUBBLE_BODY[@]}" dark 40 60 160 20 light ||
    stop_at "the tutor's bubble over level 1"
hover 600 130
bubble_gone() { looks "${BUBBLE_BODY[@]}" light || { xdotool key shift; false; }; }
wait_until 240 bubble_gone || stop_at "level 1 without the tutor's bubble"
wait_until 240 board_built || stop_at "level 1 with its blocks in place"
sample level

# The played level: the recorded run from the title on, in a folder of its own. The sample
# starts once the swaps have begun and ends before the level is won. The level is won 31 s after
# the board shows, and the dialog stays up for 39 s: its sample starts once its rows have counted
# up, when only the fireworks move.
end_process APP
DEMO_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
make_run_folder "$OUT/play" "$PAK"
cp "$DEMO_DIR/won_level1.dmo" "$DEMO_DIR/won_level1.dm0" "$OUT/play/"
start_game "$APP" "$OUT/play" -play -demofile="$OUT/play/won_level1.dmo" ||
    { echo "the replay did not start" >&2; exit 1; }
SCREENS_MARK=0
await_screen "$OUT/play" Board 240 shown || stop_at "the replayed level 1 (Board)"
boardShown=$(date +%s)
find_window || { echo "no window for the replay" >&2; exit 1; }
switch_to_mode
sleep 5
sample play
wait=$((boardShown + 42 - $(date +%s)))
[ "$wait" -le 0 ] || sleep "$wait"
# Its panel dark inside a light frame. A replay that fell behind on a busy machine shows it
# later: then the rows get the time they count up in from when it shows.
STAGE_DIALOG=(450 305 170 13 dark 180 540 70 25 light)
if ! looks "${STAGE_DIALOG[@]}"; then
    wait_until 240 looks "${STAGE_DIALOG[@]}" || stop_at "the STAGE COMPLETE dialog"
    sleep 11
fi
sample stage
