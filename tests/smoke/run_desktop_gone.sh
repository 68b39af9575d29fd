#!/usr/bin/env bash
# The X server ends under the real game, alone or with a quit signal beside it (a logout), at
# the moments where a game is most likely to hang or crash: the game says so in one line (status
# 1), or ends with status 0 and no line when the quit signal came first; either way it saves what
# the player did (the board's game, "InProgress" back at 0), ends in time, crashes nowhere,
# leaves no process behind, and the next start runs.
# Usage: run_desktop_gone.sh <Vorns> <vorns.pak> <out dir> <case> [trials]
#   full, windowed     the server alone ends, on the board and then on the menu (one trial)
#   logout-<wm>        SIGTERM and the server's end 0-300 ms apart in either order, on the menu
#                      and on the board, full screen and in a window, under <wm> (none, openbox,
#                      fluxbox, i3)
#   pointer-<wm>       the server ends while the pointer moves over the menu (the cursor busy)
#   altenter           the server ends within 0.5 s after Alt+Enter, under each manager in turn
#   pause              the server ends with the pause dialog up, bare and under openbox
#   board-<wm>         the server ends on the board under <wm>
#   hangup-<wm>        SIGHUP (a closed terminal) on the menu, on the board and with the box about
#                      a damaged player list up, under <wm>: alone, and 0-300 ms before and after
#                      the server's end, in turns
#   starting           the server ends 0.05-2 s into a start, while SDL may be making its
#                      connection: the game's line or its word that the desktop could not be
#                      reached, never Xlib's
# [trials] (10; 1 for full and windowed) is how many times the case is tried; every trial has its
# own server and home.
# Exit 0 passed, 1 failed, 77 skipped (no data or a tool missing).
set -u

APP="$1"
PAK="$2"
OUT="$3"
CASE="$4"
TRIALS="${5:-}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=game_under_xvfb.sh
source "$HERE/game_under_xvfb.sh"

LINE="The desktop went away (the connection to its display server broke)."
# The game ends within 3 s on a machine at rest; a busy one (a whole test run beside it) only
# makes it slower, so the limit grows with the load. A game still there after HANG_MS hangs.
END_LIMIT_MS=3000
HANG_MS=30000
# A quit signal up to this long after the server has gone may still find the game's save first:
# the game learns of the break only at its next call on the connection, which a busy machine
# puts off, so this too grows with the load.
UNSEEN_MS=50
# The server's end is the moment it is seen gone, looking this often (ms), not when it was told
# to go: a busy machine may leave it a good while before it closes its connections.
GONE_LOOK_MS=5

WM=none
case "$CASE" in
    full | windowed | altenter | pause) ;;
    logout-* | pointer-* | board-* | hangup-*) WM="${CASE#*-}" ;;
    starting) ;;
    *)
        echo "unknown case '$CASE'"
        exit 1
        ;;
esac
tools=(Xvfb xdotool xprop python3)
[ "$WM" = none ] || tools+=("$WM")
[ "$CASE" != altenter ] || tools+=(openbox fluxbox i3)
[ "$CASE" != pause ] || tools+=(openbox)
skip_without "$PAK" "${tools[@]}"
case "$CASE" in full | windowed) TRIALS="${TRIALS:-1}" ;; *) TRIALS="${TRIALS:-10}" ;; esac
# The quit signal of a logout: SIGTERM from the session, SIGHUP from the terminal.
SIG=TERM
case "$CASE" in hangup-*) SIG=HUP ;; esac
# The signals of an end are sent from a subshell of their own (SENDER_PID), which ends by itself
# within the longest gap; the groups they go to are released only after it. The pointer's mover
# ends by itself once the server has gone, as kill_all makes it go.
SENDER_PID=""
MOVER_PID=""
finish() {
    [ -z "$SENDER_PID" ] || wait "$SENDER_PID"
    kill_all
}
trap finish EXIT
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

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# by_load <ms>: <ms>, times the load per core when that is above one.
by_load() {
    awk -v limit="$1" -v cores="$(nproc)" '{ f = $1 / cores; if (f < 1) f = 1;
        printf "%d\n", limit * f }' /proc/loadavg
}
end_limit_ms() { by_load "$END_LIMIT_MS"; }

# gone_at <pid:start time> <seconds>: the time the listed process was first seen gone, looking
# every GONE_LOOK_MS for up to about <seconds>; fails when it still runs then.
gone_at() {
    local looks=$(($2 * 1000 / GONE_LOOK_MS))
    while listed_runs "$1"; do
        [ "$looks" -gt 0 ] || return 1
        looks=$((looks - 1))
        pause_ms "$GONE_LOOK_MS"
    done
    now_ms
}

# start_wm <wm>: the window manager on the fresh server (nothing for none).
start_wm() {
    [ "$1" != none ] || return 0
    local command=("$1")
    printf 'font pango:monospace 8\n' >"$OUT/i3.conf"
    case "$1" in
        i3) command+=(-c "$OUT/i3.conf") ;;
        openbox) command+=(--sm-disable) ;;
    esac
    launch_wm "$OUT/wm.log" "${command[@]}" || fail "$1 did not start"
}

# launch <what> <wm> [fresh]: a fresh server under <wm> and the game starting on it.
# [fresh] gives the game a new home; the runtime folder (its single-instance lock) stays, so
# each start also shows that the game before it let go of it.
launch() {
    : >"$OUT/stderr.txt"
    SCREENS_MARK=0
    if [ -n "${3:-}" ]; then
        rm -rf "$OUT/run/home" "$OUT/wm-home"
        mkdir -p "$OUT/run/home"
    fi
    start_xvfb "$OUT" 800x600x24 || fail "Xvfb did not start ($1)"
    start_wm "$2"
    start_game "$APP" "$OUT"
}

# start <what> <wm> [fresh]: launch, and the game on its steady main menu.
start() {
    launch "$@"
    await_screen "$OUT" CMainMenu 240 steady ||
        fail "no main menu ($1): $(tail -n 3 "$OUT/stderr.txt")"
    find_window 60 || fail "no game window ($1)"
}

# box_window: the window transient for the game's, once there is one.
box_window() {
    local w owner
    for w in $(timeout 5 xdotool search --classname '' 2>/dev/null); do
        owner=$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# //p')
        if [ -n "$owner" ] && [ $((owner)) -eq $((WINDOW)) ] &&
            timeout 5 xwininfo -id "$w" 2>/dev/null | grep -q IsViewable; then
            return 0
        fi
    done
    return 1
}

# start_box <what> <wm>: a fresh start on a damaged player list, until its box is up.
start_box() {
    rm -rf "$OUT/run/home" "$OUT/wm-home"
    mkdir -p "$OUT/run/home/Zandermol/Vorns/profiles"
    printf 'not a player list' >"$OUT/run/home/Zandermol/Vorns/profiles/game.dat"
    launch "$1" "$2"
    for _ in $(seq 960); do
        WINDOW=$(timeout 5 xdotool search --onlyvisible --name '^Vorns' 2>/dev/null | head -n 1)
        [ -n "$WINDOW" ] && box_window && return 0
        runs APP || fail "the game ended without its box ($1)"
        sleep 0.25
    done
    fail "no box about the damaged player list ($1)"
}

# click <x> <y>: a click at a point of the game's 800 x 600 picture, which a window of another
# size (a tiling manager's) shows scaled and centred.
click() {
    local at
    at=$(xdotool getwindowgeometry "$WINDOW" 2>/dev/null | awk -v x="$1" -v y="$2" '
        /Geometry/ { split($2, g, "x"); w = g[1]; h = g[2] }
        END { if (!w) { w = 800; h = 600 }
              s = w / 800 < h / 600 ? w / 800 : h / 600
              printf "%d %d\n", (w - 800 * s) / 2 + x * s, (h - 600 * s) / 2 + y * s }')
    # shellcheck disable=SC2086  # two numbers
    xdotool mousemove --window "$WINDOW" $at click 1
}

# to_board <what>: from the steady main menu of a new player to the board of the first level.
to_board() {
    click 239 261
    await_screen "$OUT" CHelp 60 steady || fail "no help before the first game ($1)"
    click 716 561
    await_screen "$OUT" CLandMap 60 steady || fail "no land map ($1)"
    click 716 561
    await_screen "$OUT" CComics 60 steady || fail "no comic ($1)"
    click 716 561
    await_screen "$OUT" Board 60 || fail "no board ($1)"
}

# alt_enter: Alt+Enter to the game, the keys released once more after: the switch replaces the
# window the keys went to, and an xdotool that finds it gone ends with them still down (held,
# they switch the game again and again).
alt_enter() {
    xdotool key --delay 0 --window "$WINDOW" alt+Return 2>/dev/null
    xdotool keyup alt Return 2>/dev/null
}

# to_windowed <what>: Alt+Enter, and the game's word that it has its window.
to_windowed() {
    alt_enter
    for _ in $(seq 240); do
        grep -q "^Window is" "$OUT/stderr.txt" && break
        sleep 0.25
    done
    grep -q "^Window is" "$OUT/stderr.txt" || fail "no window after Alt+Enter ($1)"
    find_window 60 || fail "no game window after Alt+Enter ($1)"
}

# move_pointer: moves the pointer over the window until the server goes (MOVER_PID), and returns
# once it has moved a hundred times.
move_pointer() {
    local moved="$OUT/moved" stopped="$OUT/mover-stopped"
    rm -f "$moved" "$stopped"
    (
        n=0
        while xdotool mousemove --window "$WINDOW" $((100 + n * 37 % 600)) $((80 + n * 53 % 440)) \
            2>/dev/null; do
            n=$((n + 1))
            [ "$n" -ne 100 ] || : >"$moved"
        done
        : >"$stopped"
    ) &
    MOVER_PID=$!
    for _ in $(seq 1200); do
        [ -e "$moved" ] && return 0
        [ -e "$stopped" ] && break
        sleep 0.05
    done
    fail "the pointer did not move"
}

# pause_ms <ms>
pause_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }

# quit_signals: SIG to the game and SIGTERM to its window manager, as a logout ends them; the time
# in term-at.
quit_signals() {
    signal_group APP "$SIG"
    [ -z "$WM_PID" ] || signal_group WM TERM
    now_ms >"$OUT/term-at"
}

# end <what> <gap ms> <board: 0|1> [server: 1|0]: ends the X server under the game, with SIG to
# the game and its window manager <gap> ms after it has gone (before SIGTERM to it when negative;
# none when empty), as a logout ends them, and checks how the game ended. With [server] 0 the
# server stays and SIG goes to the game alone, as a closing terminal sends it.
# Each signal goes to a process group, as a terminal's hangup goes to its job and a logout to the
# session: the game's (a box has a group of its own and hears of it from the game), the window
# manager's, the server's. A game or a manager the server's end has ended already leaves the
# signal to its group's keeper.
end() {
    local what="$1" gap="$2" board="$3" server="${4:-1}" left first term_at="" server_at="" took
    local rc lines xvfb="" unseen
    left=$(listed_descendants "$APP_PID")
    [ "$server" = 0 ] || xvfb=$(listed "$XVFB_PID") || fail "$what: the X server ended early"
    touch "$OUT/ended-mark"
    # The signals are sent beside the watch, which times the game's end from the first.
    rm -f "$OUT/term-at" "$OUT/server-at" "$OUT/server-stays"
    first=$(now_ms)
    (
        if [ "$server" = 0 ]; then
            signal_group APP "$SIG"
            now_ms >"$OUT/term-at"
            exit 0
        fi
        if [ -n "$gap" ] && [ "$gap" -lt 0 ]; then
            quit_signals
            pause_ms $((-gap))
        fi
        signal_group XVFB TERM
        if at=$(gone_at "$xvfb" 10); then
            echo "$at" >"$OUT/server-at"
        else
            : >"$OUT/server-stays"
        fi
        if [ -n "$gap" ] && [ "$gap" -ge 0 ]; then
            pause_ms "$gap"
            quit_signals
        fi
    ) &
    SENDER_PID=$!
    await_game_end "$what" "$first"
    left="$left $LEFT"
    took=$(($(now_ms) - first))
    wait "$APP_PID"
    rc=$?
    wait "$SENDER_PID"
    SENDER_PID=""
    [ ! -e "$OUT/server-at" ] || server_at=$(cat "$OUT/server-at")
    [ ! -e "$OUT/term-at" ] || term_at=$(cat "$OUT/term-at")
    [ ! -e "$OUT/server-stays" ] || fail "$what: the X server still ran 10 s after SIGTERM"
    kill_all
    [ -z "$MOVER_PID" ] || wait "$MOVER_PID"
    MOVER_PID=""
    lines=$(grep -cxF "$LINE" "$OUT/stderr.txt")
    echo "$what: status $rc, the line $lines times, ended in ${took} ms" \
        "(load $(cut -d' ' -f1 /proc/loadavg))"
    no_reports "$what"
    if [ "$rc" -eq 0 ]; then
        # Only a quit signal whose end saved before the desktop went ends with 0, silently.
        [ -n "$term_at" ] || fail "$what: status 0 though the server ended and no quit signal came"
        unseen=$(by_load "$UNSEEN_MS")
        [ -z "$server_at" ] || [ $((term_at - server_at)) -le "$unseen" ] ||
            fail "$what: status 0 though $SIG came $((term_at - server_at)) ms after the server" \
                "had gone ($unseen ms allowed at this load)"
        [ "$lines" -eq 0 ] || fail "$what: status 0 with the line"
    else
        [ -n "$server_at" ] || fail "$what: status $rc, not 0; $(tail -n 5 "$OUT/stderr.txt")"
        [ "$rc" -eq 1 ] || fail "$what: status $rc, not 1; $(tail -n 5 "$OUT/stderr.txt")"
        [ "$lines" -eq 1 ] ||
            fail "$what: not one line saying the desktop went away: $(tail -n 5 "$OUT/stderr.txt")"
    fi
    [ "$took" -le "$(end_limit_ms)" ] || fail "$what: the game took ${took} ms to end"
    outlived "$what" $left
    [ "$(in_progress)" = 0 ] || fail "$what: InProgress is $(in_progress), not 0"
    if [ "$board" = 1 ]; then
        [ -n "$(find "$OUT"/run/home/*/Vorns/profiles -name '*.sav' -newer "$OUT/ended-mark")" ] ||
            fail "$what: the player's file was not saved as the game ended"
    fi
}

# ended_at_start <what>: ends the X server while the game starts; it ends with status 1 and says
# once that the desktop went away, or that it could not be reached when the server went before
# the game's first call; never in Xlib's words.
ended_at_start() {
    local what="$1" left first took rc lines unreached
    left=$(listed_descendants "$APP_PID")
    first=$(now_ms)
    signal_group XVFB TERM
    await_game_end "$what" "$first"
    left="$left $LEFT"
    took=$(($(now_ms) - first))
    wait "$APP_PID"
    rc=$?
    kill_all
    lines=$(grep -cxF "$LINE" "$OUT/stderr.txt")
    unreached=$(grep -c "^SDL video (DISPLAY=.*could not be reached" "$OUT/stderr.txt")
    echo "$what: status $rc, the line $lines times, unreached $unreached, ended in ${took} ms" \
        "(load $(cut -d' ' -f1 /proc/loadavg))"
    no_reports "$what"
    [ "$rc" -eq 1 ] || fail "$what: status $rc, not 1; $(tail -n 5 "$OUT/stderr.txt")"
    [ $((lines + unreached)) -eq 1 ] ||
        fail "$what: not one line saying the desktop went away: $(tail -n 5 "$OUT/stderr.txt")"
    [ "$took" -le "$(end_limit_ms)" ] || fail "$what: the game took ${took} ms to end"
    outlived "$what" $left
}

# await_game_end <what> <first ms>: waits for the game to end, failing once it has run HANG_MS
# since <first>; LEFT lists the processes it had meanwhile.
await_game_end() {
    LEFT=""
    while runs APP; do
        LEFT="$LEFT $(listed_descendants "$APP_PID")"
        [ $(($(now_ms) - $2)) -le $HANG_MS ] ||
            fail "$1: the game still runs $((HANG_MS / 1000)) s after the end began"
        sleep 0.02
    done
}

# no_reports <what>: no word of Xlib's, no sanitizer report, no crash report.
no_reports() {
    ! grep -q "XIO\|X connection to" "$OUT/stderr.txt" ||
        fail "$1: Xlib's words: $(grep -m 1 "XIO\|X connection to" "$OUT/stderr.txt")"
    ! grep -q "Sanitizer\|runtime error" "$OUT/stderr.txt" ||
        fail "$1: a sanitizer report: $(grep -m 3 "Sanitizer\|runtime error" "$OUT/stderr.txt")"
    [ -z "$(find "$OUT/run" -name crash.txt)" ] || fail "$1: a crash report was written"
}

# outlived <what> <pid:start time...>: fails when one of those listed still runs 5 s after the
# game is gone. A box's process the game killed as it ended may take a moment to go, and is
# reaped by init: a zombie has ended.
outlived() {
    local what="$1" still
    shift
    still=$(await_gone 5 "$@") || fail "$what: processes of the game outlived it: $still"
}

# random_ms <max>: 0 to <max>.
random_ms() { echo $((RANDOM % ($1 + 1))); }

# trial <n>: one trial of the case.
trial() {
    local n="$1" what="$CASE $1" wm gap board=0 where order
    case "$CASE" in
        full | windowed)
            start "$what board" none fresh
            [ "$CASE" = full ] || to_windowed "$what"
            to_board "$what"
            end "$what board" "" 1
            # On the main menu, with a game saved (and, in a window, the window kept).
            start "$what menu" none
            end "$what menu" "" 0
            ;;
        logout-*)
            # Both orders, on the menu and on the board, in every four trials; four full screen,
            # then four in a window.
            [ $((n / 2 % 2)) -eq 0 ] || board=1
            gap=$(random_ms 300)
            [ $((n % 2)) -eq 0 ] || gap=$((-gap))
            start "$what" "$WM" fresh
            where=$([ "$board" = 1 ] && echo board || echo menu)
            if [ $(((n - 1) / 4 % 2)) -eq 1 ]; then
                to_windowed "$what"
                where="$where, windowed"
            fi
            [ "$board" = 0 ] || to_board "$what"
            order=$([ "$gap" -lt 0 ] && echo before || echo after)
            end "$what ($where, SIGTERM ${gap#-} ms $order the server's end)" "$gap" "$board"
            ;;
        pointer-*)
            start "$what" "$WM" fresh
            move_pointer
            pause_ms "$(random_ms 300)"
            end "$what (pointer moving)" "" 0
            ;;
        altenter)
            wm=$(echo none openbox fluxbox i3 | cut -d' ' -f$((n % 4 + 1)))
            start "$what" "$wm" fresh
            alt_enter
            gap=$(random_ms 500)
            pause_ms "$gap"
            end "$what ($wm, ${gap} ms after Alt+Enter)" "" 0
            ;;
        pause)
            wm=$(echo none openbox | cut -d' ' -f$((n % 2 + 1)))
            start "$what" "$wm" fresh
            to_board "$what"
            # Escape once the board listens; the game says when its pause dialog is up.
            for _ in $(seq 40); do
                xdotool key --window "$WINDOW" Escape
                for _ in $(seq 50); do
                    grep -q "^Dialog shown: .*CPauseDialog" "$OUT/stderr.txt" && break 2
                    sleep 0.1
                done
            done
            grep -q "^Dialog shown: .*CPauseDialog" "$OUT/stderr.txt" || fail "no pause dialog ($what)"
            pause_ms "$(random_ms 300)"
            end "$what ($wm, pause dialog up)" "" 1
            ;;
        board-*)
            start "$what" "$WM" fresh
            to_board "$what"
            pause_ms "$(random_ms 300)"
            end "$what (board)" "" 1
            ;;
        hangup-*)
            # On the menu, on the board and with the box up, in turns; then alone, before the
            # server's end and after it.
            where=$(echo menu board box | cut -d' ' -f$((n % 3 + 1)))
            if [ "$where" = box ]; then
                start_box "$what" "$WM"
            else
                start "$what" "$WM" fresh
                [ "$where" = menu ] || to_board "$what"
            fi
            [ "$where" = board ] && board=1
            gap=$(random_ms 300)
            case $(((n - 1) / 3 % 3)) in
                0) end "$what ($where, SIGHUP alone)" 0 "$board" 0 ;;
                1) end "$what ($where, SIGHUP $gap ms before the server's end)" "-$gap" "$board" ;;
                2) end "$what ($where, SIGHUP $gap ms after the server's end)" "$gap" "$board" ;;
            esac
            ;;
        starting)
            launch "$what" none fresh
            gap=$((50 + $(random_ms 1950)))
            pause_ms "$gap"
            ended_at_start "$what (the server's end ${gap} ms into the start)"
            ;;
    esac
}

RANDOM=$(printf '%s' "$CASE" | cksum | cut -d' ' -f1)
[ "$CASE" = full ] || [ "$CASE" = windowed ] || echo "$TRIALS trials of $CASE"
for n in $(seq "$TRIALS"); do
    trial "$n"
done
# The next start after all of them runs, and a quit signal ends it as ever.
start "a start after the last" none
signal_group APP TERM
await_end APP 60 || fail "a start after the last still runs 60 s after SIGTERM"
wait "$APP_PID"
rc=$?
[ "$rc" -eq 0 ] || fail "a start after the last ended with status $rc"
echo "PASSED"
