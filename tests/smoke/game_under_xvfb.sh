# shellcheck shell=bash
# shellcheck disable=SC2317,SC2034  # cleanup runs from the trap; the sourcing scripts read WINDOW
# Sourced by the scripts that run the real game on a private X server: its run folder, the
# server, the game with a private home, its window, and a cleanup of both on exit.
# Sets APP_PID, XVFB_PID, WINDOW and DISPLAY.
#
# A background job's pid is this shell's only until the job ends: the shell reaps it at once, and
# the pid soon belongs to another program. So the scripts signal no pid; each process they may
# signal runs in a process group of its own with a keeper (group_keeper.py) beside it, and they
# signal that group while the keeper holds its id: start_group, signal_group, release. A process
# they only look at again later is named by its pid and its start time: listed, await_gone.

APP_PID=""
XVFB_PID=""
WINDOW=""
GROUP_KEEPER="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/group_keeper.py"
KEEPER_PYTHON=""

# start_group <name> <command...>: runs the command in the background as the leader of a new
# process group, its keeper beside it, and sets <name>_PID to its pid, the group's id too; a
# group <name> had before is released first. Redirections given to the call are the command's.
# Call it from the test's own shell, never a subshell: the keeper ends the group as the shell
# that started it ends.
start_group() {
    local name="$1" pid fd joined=""
    shift
    release "$name"
    # The interpreter itself: a version manager's shim in between costs a tenth of a second.
    [ -n "$KEEPER_PYTHON" ] || KEEPER_PYTHON=$(python3 -c 'import sys; print(sys.executable)')
    "$KEEPER_PYTHON" -S "$GROUP_KEEPER" lead "$@" &
    pid=$!
    exec {fd}< <(exec "$KEEPER_PYTHON" -S "$GROUP_KEEPER" keep "$pid")
    read -r joined <&"$fd"
    exec {fd}<&-
    if [ "$joined" != "$pid" ]; then
        echo "no keeper for the group of $*" >&2
        wait "$pid"
        return 1
    fi
    printf -v "${name}_PID" '%s' "$pid"
}

# signal_group <name> <signal>: the signal to every process of the group (its keeper ignores it).
# SIGKILL goes through release, which ends the keeper too.
signal_group() {
    local pid="${1}_PID"
    kill -"$2" -- -"${!pid:-}"
}

# release <name>: SIGKILL to the group, its keeper too, and its leader reaped; <name>_PID is
# emptied, so that no signal follows to a group that may be another's by then.
release() {
    local pid="${1}_PID"
    [ -n "${!pid:-}" ] || return 0
    kill -KILL -- -"${!pid}"
    wait "${!pid}" 2>/dev/null
    printf -v "$pid" '%s' ""
}

# running <pid> [group]: the process runs (neither gone nor a zombie), in [group] when given: once
# ours has ended its pid may be another program's, but not one in a group we hold.
running() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # shellcheck disable=SC2086  # the fields after the name: state, parent, group
    set -- "${2:-}" ${stat##*) }
    [ "$2" != Z ] && { [ -z "$1" ] || [ "$4" = "$1" ]; }
}
# A process below the game has a group of its own (a box's) or none held, so a test that looks
# at it again later names it as listed does: by its pid and its start time (clock ticks since
# boot, the 22nd field of its stat), which no program that takes the pid later shares. Its group
# is not compared: a box may still be making its own when it is listed.
# listed <pid> [parent]: "<pid>:<start time>" of the process when it runs (as a child of
# [parent] when given); fails when it does not.
listed() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # shellcheck disable=SC2086  # the fields after the name: state, parent, ..., start time
    set -- "$1" "${2:-}" ${stat##*) }
    [ "$3" != Z ] && { [ -z "$2" ] || [ "$4" = "$2" ]; } && echo "$1:${22}"
}
# listed_descendants <pid>: every process below it as listed names it, parents first.
listed_descendants() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do
        listed "$child" "$1" && listed_descendants "$child"
    done
}
# listed_runs <pid:start time>: that very process runs still (neither gone nor a zombie, and its
# pid not another program's).
listed_runs() {
    local stat
    { read -r stat <"/proc/${1%%:*}/stat"; } 2>/dev/null || return 1
    # shellcheck disable=SC2086  # the fields after the name: state, ..., start time
    set -- "$1" ${stat##*) }
    [ "$2" != Z ] && [ "${21}" = "${1#*:}" ]
}
# await_gone <seconds> <pid:start time...>: waits up to <seconds> until none of those listed
# runs; fails naming those that still do.
await_gone() {
    local looks=$(($1 * 20)) listing left
    shift
    while :; do
        left=""
        for listing in "$@"; do
            listed_runs "$listing" && left="$left ${listing%%:*}"
        done
        [ -n "$left" ] || return 0
        [ "$looks" -gt 0 ] || break
        looks=$((looks - 1))
        sleep 0.05
    done
    for listing in $left; do
        echo "still running: $listing $(tr '\0' ' ' <"/proc/$listing/cmdline" 2>/dev/null | cut -c1-80)"
    done
    return 1
}

# runs <name>: the leader of the group of <name> still runs.
runs() {
    local pid="${1}_PID"
    [ -n "${!pid:-}" ] && running "${!pid}" "${!pid}"
}

# await_end <name> <seconds>: waits up to <seconds> for the leader of <name> to end.
await_end() {
    for _ in $(seq $(($2 * 20))); do
        runs "$1" || return 0
        sleep 0.05
    done
    ! runs "$1"
}

# first_missing_tool <tool...>: prints the first one not on PATH; fails when there is one.
first_missing_tool() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "$tool"
            return 1
        fi
    done
}

# skip_without <pak> <tool...>: leaves with 77, the test skipped, without the data or a tool.
skip_without() {
    if [ ! -f "$1" ]; then
        echo "SKIP: no game data at '$1' (build the vorns_data target)"
        exit 77
    fi
    shift
    local missing
    if ! missing=$(first_missing_tool python3 "$@"); then
        echo "SKIP: $missing is missing"
        exit 77
    fi
}

# absolute_path <path>
absolute_path() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# make_run_folder <out dir> <pak>: <out>/run with its own home and runtime folder, the data
# linked in. Empties <out> first.
make_run_folder() {
    rm -rf "$1"
    mkdir -p "$1/run/home" "$1/run/xdg"
    chmod 700 "$1/run/xdg"
    ln -s "$(absolute_path "$2")" "$1/run/vorns.pak"
}

# stop_game_and_xvfb: the EXIT trap; also stops both on INT and TERM.
stop_game_and_xvfb() {
    end_process APP
    end_process XVFB
}
trap_cleanup() {
    trap stop_game_and_xvfb EXIT
    trap 'exit 1' INT TERM
}

# start_xvfb <out dir> <width>x<height>x<depth>: a private screen, nothing else draws over the
# window and no window manager moves it. Fails when it does not start within 10 s.
start_xvfb() {
    local numberFile="$1/xvfb.display"
    : >"$numberFile"
    # -noreset: a server that resets as its last client leaves drops a client that comes then.
    start_group XVFB Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset \
        3>"$numberFile" >"$1/xvfb.log" 2>&1 || return 1
    for _ in $(seq 100); do
        [ -s "$numberFile" ] && break
        sleep 0.1
    done
    [ -s "$numberFile" ] || return 1
    DISPLAY=":$(tr -d '[:space:]' <"$numberFile")"
    export DISPLAY
    # The number is written before the server takes clients; a client that comes too early
    # (a window manager) cannot open the display and ends.
    for _ in $(seq 100); do
        xprop -root >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# start_game <program> <out dir> [option...]: runs in <out>/run, its output added to
# <out>/stdout.txt and <out>/stderr.txt. APP_PID is the game itself. Its group's keeper ends it
# if the test ends without doing so.
start_game() {
    local app="$1" out="$2"
    shift 2
    start_group APP env -C "$out/run" HOME="$out/run/home" XDG_CONFIG_HOME="$out/run/home" \
        XDG_DATA_HOME="$out/run/home" XDG_RUNTIME_DIR="$out/run/xdg" SDL_VIDEODRIVER=x11 \
        SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: VESK_DEBUG=1 \
        "$app" "$@" >>"$out/stdout.txt" 2>>"$out/stderr.txt"
}

# The game's debug channel (stderr.txt) has a line "Screen shown: <class>" for each screen it
# shows, and "Screen steady: <class>" once its fade-in has ended and its buttons act.
# screens_mark <out dir>: later waits look only at the lines written from now on.
SCREENS_MARK=0
screens_shown() { grep -a "Screen \(shown\|steady\): " "$1/stderr.txt" 2>/dev/null; }
screens_mark() { SCREENS_MARK=$(screens_shown "$1" | wc -l); }
# await_screen <out dir> <screen> [seconds] [shown|steady]: waits until the game has shown
# <screen> (its class name, e.g. CMainMenu), or has it steady, since the mark, up to [seconds]
# (240), and marks past that line. The game's own word: a busy machine only makes the wait
# longer, and a failure names the screen.
await_screen() {
    local at="" seconds=${3:-240} word="${4:-shown}:"
    for _ in $(seq $((seconds * 4))); do
        at=$(screens_shown "$1" | awk -v m="$SCREENS_MARK" -v s="$2E" -v w="$word" \
            'NR > m && $2 == w && substr($3, length($3) - length(s) + 1) == s { print NR; exit }')
        if [ -n "$at" ]; then
            SCREENS_MARK=$at
            return 0
        fi
        runs APP || break
        sleep 0.25
    done
    echo "the game did not have its $2 screen $word within ${seconds}s; since the mark:" \
        "$(screens_shown "$1" | tail -n +$((SCREENS_MARK + 1)) | awk '{print $2, $3}' | tr '\n' ' ')"
    return 1
}

# find_window [seconds]: sets WINDOW to the game's window once the same one has shown twice in a
# row, waiting up to [seconds] (20). Searched again and again rather than once with --sync:
# xdotool gives up on an X error when a window vanishes while it looks, and a slow start may
# replace the first window (a display found too slow is set up anew).
find_window() {
    local found previous=""
    for _ in $(seq $((${1:-20} * 4))); do
        found=$(timeout 5 xdotool search --onlyvisible --name '^Vorns' 2>/dev/null | head -n 1)
        if [ -n "$found" ] && [ "$found" = "$previous" ]; then
            WINDOW="$found"
            return 0
        fi
        previous="$found"
        runs APP || return 1
        sleep 0.25
    done
    return 1
}

# describe_no_window <out dir>: what a failed window search leaves to go on: the windows the
# server has, where the game's threads wait, its last words.
# descendants <pid>: every process below it, children first.
descendants() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do
        descendants "$child"
        echo "$child"
    done
}

# start_game_with_window <program> <out dir>: starts the game and waits up to 60 s for its
# window. A start that shows none is described, stopped and made once more: one on a busy
# machine has been seen waiting on a child process of its own before its window had a name.
start_game_with_window() {
    start_game "$1" "$2"
    find_window 60 && return 0
    echo "no game window within 60s; starting the game once more"
    describe_no_window "$2"
    start_game "$1" "$2"
    find_window 60
}

describe_no_window() {
    echo "windows on $DISPLAY:"
    local id
    for id in $(timeout 5 xdotool search --name '' 2>/dev/null | head -n 20); do
        echo "  $id '$(timeout 5 xdotool getwindowname "$id" 2>/dev/null)'" \
            "$(timeout 5 xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ {print $2}')"
    done
    local pid task
    for pid in ${APP_PID:+$(descendants "$APP_PID") "$APP_PID"}; do
        [ -d "/proc/$pid" ] || continue
        echo "process $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-80)"
        for task in /proc/"$pid"/task/*; do
            echo "  thread ${task##*/} $(awk '{print $3}' "$task/stat" 2>/dev/null)" \
                "$(cat "$task/wchan" 2>/dev/null)"
        done
    done
    tail -n 20 "$1/stdout.txt" "$1/stderr.txt" 2>/dev/null
}

# kill_all: the game's group killed outright (its box's group goes with it, and with the
# server), the window manager (WM) and the X server, each gone before it returns, so that the
# next server may take the number.
WM_PID=""
kill_all() {
    release APP
    end_process WM
    end_process XVFB
}

# end_process <name>: SIGTERM to the group of start_group <name>, then its release once the
# command has ended or 10 s later (a window manager was once seen stuck in a futex after a
# failed run).
end_process() {
    local pid="${1}_PID"
    [ -n "${!pid:-}" ] || return 0
    signal_group "$1" TERM
    await_end "$1" 10
    release "$1"
}

# wm_running: a window manager has named itself on the root.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# launch_wm <log> <command...>: a window manager, once it has named itself on the root (WM_PID).
# One that ended before that is started again, twice at most (seen on busy machines: "could not
# connect to the X server" from a server that answered other clients). One still starting is
# waited for: a second beside it would fight it for the screen. Its home and runtime folder
# are in the run folder: fluxbox and openbox write their settings into the home, and i3 without
# a runtime folder makes its socket folder in /tmp and leaves it there.
launch_wm() {
    local log="$1" try
    shift
    mkdir -p "$OUT/wm-home"
    for try in 1 2 3; do
        start_group WM env HOME="$OUT/wm-home" XDG_RUNTIME_DIR="$OUT/run/xdg" "$@" >>"$log" 2>&1 ||
            return 1
        for _ in $(seq 1200); do
            wm_running && return 0
            runs WM || break
            sleep 0.1
        done
        wm_running && return 0
        echo "$1 ended at its start (try $try): $(tail -n 1 "$log")"
    done
    return 1
}

# enter_run_folder <out> <pak>: makes the run folder and sets OUT to its absolute path.
enter_run_folder() {
    make_run_folder "$1" "$2"
    OUT="$(cd "$1" && pwd)"
}

# fail_with_windows <what>: says what failed, with the windows and the game's threads.
fail_with_windows() {
    echo "FAILED: $*"
    describe_no_window "$OUT"
    exit 1
}
