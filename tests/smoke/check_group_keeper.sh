#!/usr/bin/env bash
# The process groups the smoke tests signal (start_group in game_under_xvfb.sh): the command keeps
# the pid the shell knows, no signal blocked and the quit signals at their defaults even under a
# shell that ignores them (nohup); a signal to the group reaches it and spares the keeper, which
# holds the group's id after the command has ended; a released group is gone; a test killed
# outright takes its groups with it, a command deaf to SIGTERM too.
# Exit 0 passed, 1 failed, 77 skipped (no python3).
set -u

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=game_under_xvfb.sh
source "$HERE/game_under_xvfb.sh"
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is missing"; exit 77; }

SLEEPER_PID=""
TMP="$(mktemp -d "${TMPDIR:-/tmp}/group-keeper.XXXXXX")"
trap 'release SLEEPER; rm -rf "$TMP"' EXIT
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
# status_mask <pid> <field>: a signal mask of /proc/<pid>/status, as a number.
status_mask() { echo $((0x$(awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"))); }

# Started as under nohup, which the children of this shell inherit.
trap '' HUP
start_group SLEEPER sleep 600 || fail "no group for sleep"
# The leader becomes the command once the keeper has joined its group.
for _ in $(seq 200); do
    [ "$(cat "/proc/$SLEEPER_PID/comm")" = sleep ] && break
    sleep 0.05
done
[ "$(cat "/proc/$SLEEPER_PID/comm")" = sleep ] || fail "the group's leader is not the command"
keeper=$(members "$SLEEPER_PID" | grep -vx "$SLEEPER_PID")
[ -n "$keeper" ] || fail "no keeper in the group"
[ "$(status_mask "$SLEEPER_PID" SigBlk)" -eq 0 ] || fail "the command starts with signals blocked"
# Bits 0, 12 and 14: SIGHUP, SIGPIPE and SIGTERM.
ignored=$(status_mask "$SLEEPER_PID" SigIgn)
[ $((ignored & (1 << 0 | 1 << 12 | 1 << 14))) -eq 0 ] ||
    fail "the command starts with SIGHUP, SIGPIPE or SIGTERM ignored: $(printf '%x' "$ignored")"

signal_group SLEEPER TERM
wait "$SLEEPER_PID"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM to the group ended the command with $status, not 143"
[ "$(members "$SLEEPER_PID")" = "$keeper" ] || fail "the keeper did not stay alone in the group"
signal_group SLEEPER HUP || fail "the group's id was let go with the command"
group=$SLEEPER_PID
release SLEEPER
[ -z "$SLEEPER_PID" ] || fail "release left the group's name set"
await_no_members "$group" || fail "release left the keeper"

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
