#!/usr/bin/env python3
"""Process groups the smoke tests can signal safely (start_group in game_under_xvfb.sh).

A test's shell reaps its background jobs as soon as they end, and a freed pid soon belongs to
another program, so a test signals no pid it read earlier. It signals process groups instead,
each with a keeper in it: while the keeper is there, the group's id stays taken, as a process's
pid too, and a signal to the group or its leader reaches none but ours.

lead <command...>
    Makes this process the leader of a new process group, waits until a keeper has joined it,
    and runs the command in this process (its pid stays the one the shell knows), SIGHUP and
    SIGTERM at their defaults. Ends with 125 when no keeper came within 30 s.

keep <leader>
    Joins the leader's group, ignoring every signal it can, and prints the leader's pid once
    the leader may go on. It stays until SIGKILL or until the shell that started it ends; then
    it ends its group too (SIGTERM, and SIGKILL after up to 5 s), so that nothing a killed test
    started outlives it. Start it as a child of the test's shell, after the leader.
"""

import os
import select
import signal
import sys
import time

# The keeper's word that the leader may go on (never a signal the tests send).
JOINED = signal.SIGUSR1
JOIN_WAIT_S = 30
KILL_AFTER_S = 5


def lead(command):
    # Blocked before the group exists: a keeper can only join it, and send its word, after.
    before = signal.pthread_sigmask(signal.SIG_BLOCK, {JOINED})
    os.setpgid(0, 0)
    if signal.sigtimedwait({JOINED}, JOIN_WAIT_S) is None:
        print(f"no keeper joined the group of {command[0]}", file=sys.stderr)
        return 125
    signal.pthread_sigmask(signal.SIG_SETMASK, before)
    # What Python itself ignores is at the default, as from a shell; so are the quit signals the
    # tests send, whatever the test run was started with (nohup).
    for number in (signal.SIGPIPE, signal.SIGXFSZ, signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, signal.SIG_DFL)
    try:
        os.execvp(command[0], command)
    except OSError as error:
        print(f"{command[0]}: {error.strerror}", file=sys.stderr)
    return 127


def others_in_group():
    """Whether a process of this group other than this one runs (zombies have ended)."""
    me, group = os.getpid(), os.getpgrp()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The name in parentheses may hold spaces; the fields after it may not.
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] != "Z" and int(fields[2]) == group:
            return True
    return False


def keep(leader):
    for number in signal.valid_signals():
        if number not in (signal.SIGKILL, signal.SIGSTOP, signal.SIGCHLD):
            try:
                signal.signal(number, signal.SIG_IGN)
            except (OSError, ValueError):
                pass
    shell = os.getppid()
    shell_gone = os.pidfd_open(shell)
    if os.getppid() != shell:
        return 1  # the shell ended before it was watched
    # The leader, the shell's child waiting for us, makes its group in a moment. The group can
    # be no other: its id is the leader's pid.
    deadline = time.monotonic() + JOIN_WAIT_S
    while True:
        try:
            os.setpgid(0, leader)
            break
        except PermissionError:
            if time.monotonic() > deadline:
                return 1
            time.sleep(0.002)
    os.killpg(0, JOINED)
    print(leader, flush=True)
    # Nothing of the shell's is held: the shell sees the end of its pipe, and a lock or log it
    # has open is not kept open past it.
    null = os.open(os.devnull, os.O_RDWR)
    os.dup2(null, 0)
    os.dup2(null, 1)
    for fd in os.listdir("/proc/self/fd"):
        if int(fd) > 2 and int(fd) != shell_gone:
            try:
                os.close(int(fd))
            except OSError:
                pass
    select.select([shell_gone], [], [])
    os.killpg(0, signal.SIGTERM)
    deadline = time.monotonic() + KILL_AFTER_S
    while others_in_group() and time.monotonic() < deadline:
        time.sleep(0.05)
    os.killpg(0, signal.SIGKILL)
    return 0


def main(argv):
    if len(argv) > 2 and argv[1] == "lead":
        return lead(argv[2:])
    if len(argv) == 3 and argv[1] == "keep" and argv[2].isdigit():
        return keep(int(argv[2]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
