#!/usr/bin/env bash
# The process groups the smoke tests signal (start_group in game_under_xvfb.sh): the command keeps
# the pid the shell knows, no signal blocked and the quit signals at their defaults even under a
# shell that ignores them (nohup); a signal to the group reaches it and spares the keeper, which
# holds the group's id after the command has ended; a released group is gone; a process listed
# for a later look is told from another that took its pid; a test killed outright takes its
# groups with it, a command deaf to SIGTERM too.
# Exit 0 passed, 1 failed, 77 skipped (no python3).
set -u

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=game_under_xvfb.sh
source "$HERE/game_under_xvfb.sh"
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is missing"; exit 77; }

SLEEPER_PID=""
TREE_PID=""
TMP="$(mktemp -d "${TMPDIR:-/tmp}/group-keeper.XXXXXX")"
trap 'release SLEEPER; release TREE; rm -rf "$TMP"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# members <group...>: the pids in the groups that have not ended, one a line.
members() {
    local stat pid group
    for stat in /proc/[0-9]*/stat; do
        pid=${stat#/proc/}
        for group in "$@"; do
            running "${pid%/stat}" "$group" && echo "${pid%/stat}"
        done
    done
}
# await_no_members <group...>: waits up to 20 s until the groups have no process left.
await_no_members() {
    for _ in $(seq 400); do
        [ -z "$(members "$@")" ] && return 0
        sleep 0.05
    done
    return 1
}
# status_mask <pid> <field>: a signal mask of /proc/<pid>/status, as a number; fails when the
# process is gone.
status_mask() {
    local mask
    mask=$(awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && echo $((0x$mask))
}

# await_command <pid> <name>: waits up to 10 s until the process is that command.
await_command() {
    for _ in $(seq 200); do
        [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.05
    done
    return 1
}
# unharmed <keeper> <group>: the keeper runs in the group, no signal pending. A signal sent to it
# that it did not ignore stays pending until it has run to act on it: read at once after the
# sending, even one about to end the keeper is seen.
unharmed() {
    local pending shared
    pending=$(status_mask "$1" SigPnd) && shared=$(status_mask "$1" ShdPnd) &&
        [ "$pending" -eq 0 ] && [ "$shared" -eq 0 ] && running "$1" "$2"
}

# Started as under nohup, which the children of this shell inherit.
trap '' HUP
start_group SLEEPER sleep 600 || fail "no group for sleep"
# The leader becomes the command once the keeper has joined its group.
await_command "$SLEEPER_PID" sleep || fail "the group's leader is not the command"
members "$SLEEPER_PID" | grep -qvx "$SLEEPER_PID" || fail "no keeper in the group"
[ "$(status_mask "$SLEEPER_PID" SigBlk)" -eq 0 ] || fail "the command starts with signals blocked"
# Bits 0, 12 and 14: SIGHUP, SIGPIPE and SIGTERM.
ignored=$(status_mask "$SLEEPER_PID" SigIgn)
[ $((ignored & (1 << 0 | 1 << 12 | 1 << 14))) -eq 0 ] ||
    fail "the command starts with SIGHUP, SIGPIPE or SIGTERM ignored: $(printf '%x' "$ignored")"
release SLEEPER

# The signals the tests send reach the command and leave the keeper, which ignores them itself,
# not only as children of a shell under nohup do.
trap - HUP
start_group SLEEPER sleep 600 || fail "no group for sleep"
await_command "$SLEEPER_PID" sleep || fail "the group's leader is not the command"
keeper=$(members "$SLEEPER_PID" | grep -vx "$SLEEPER_PID")
[ -n "$keeper" ] || fail "no keeper in the group"
signal_group SLEEPER TERM
unharmed "$keeper" "$SLEEPER_PID" || fail "SIGTERM to the group reached the keeper"
wait "$SLEEPER_PID"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM to the group ended the command with $status, not 143"
[ "$(members "$SLEEPER_PID")" = "$keeper" ] || fail "the keeper did not stay alone in the group"
signal_group SLEEPER HUP || fail "the group's id was let go with the command"
unharmed "$keeper" "$SLEEPER_PID" || fail "SIGHUP to the group reached the keeper"
group=$SLEEPER_PID
release SLEEPER
[ -z "$SLEEPER_PID" ] || fail "release left the group's name set"
await_no_members "$group" || fail "release left the keeper"

# A process listed for a later look (listed_descendants) runs while it does, not once it has
# ended, and not when its pid has gone to another program meanwhile: the same pid, another start
# time, as a listed pid reused shows.
start_group TREE bash -c 'sleep 600 & wait' || fail "no group for bash"
for _ in $(seq 200); do
    child=$(listed_descendants "$TREE_PID")
    [ -n "$child" ] && break
    sleep 0.05
done
[ "${child%%:*}" = "$(pgrep -P "$TREE_PID" -x sleep)" ] || fail "the child listed as '$child'"
listed_runs "$child" || fail "a listed process that runs was not seen running"
await_gone 0 "$child" >/dev/null && fail "await_gone passed over a listed process that runs"
start=${child#*:}
for other in "$$:$((start + 1))" "${child%%:*}:$((start - 1))"; do
    listed_runs "$other" && fail "a reused pid was taken for the process listed as $other"
    await_gone 0 "$other" >/dev/null || fail "await_gone waited on a reused pid listed as $other"
done
release TREE
await_gone 20 "$child" || fail "a listed process still runs after its group was killed"

# A test shell killed outright: its groups end, the one that ignores SIGTERM by SIGKILL.
groups=$(bash -c 'source "$1"
    start_group DEAF bash -c "trap \"\" TERM; echo ready; exec sleep 600" >"$2"
    start_group PLAIN sleep 600 >/dev/null
    echo "$DEAF_PID $PLAIN_PID"
    until [ -s "$2" ]; do sleep 0.05; done
    kill -KILL $$' bash "$HERE/game_under_xvfb.sh" "$TMP/deaf-ready")
[ -n "$groups" ] || fail "the killed shell started no groups"
# shellcheck disable=SC2086  # one word per group
await_no_members $groups ||
    fail "processes outlived the test that started them: $(members $groups | tr '\n' ' ')"
echo "PASSED"
