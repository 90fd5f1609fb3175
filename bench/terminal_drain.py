#!/usr/bin/env python3
"""A stand-in for a terminal emulator where none is installed (scripts/terminal-benchmark.sh):
runs a command in a pseudo-terminal of 100 x 40 cells of 10 x 20 pixels, reads and drops
everything it writes as fast as it comes, and answers the queries as a terminal would: the
device attributes (sixels in the sixel cases), the secondary ones as xterm, and kitty's graphics
query in the kitty case. Ends when the command does.

    terminal_drain.py CASE COMMAND
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios


def main():
    case, command = sys.argv[1], sys.argv[2]
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 1000, 800))
        os.execv(command, [command])
    kitty = case.startswith("kitty")
    attributes = b"\x1b[?62;22c" if kitty else b"\x1b[?62;4;22c"
    tail = b""
    while True:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        seen = tail + data
        # Each query once, though it may come cut in two reads.
        answers = b""
        for query, answer in ((b"\x1b[c", attributes), (b"\x1b[>c", b"\x1b[>41;379;0c"),
                              (b"\x1b_Gi=31,", b"\x1b_Gi=31;OK\x1b\\" if kitty else b"")):
            answers += answer * (seen.count(query) - tail.count(query))
        if answers:
            os.write(fd, answers)
        tail = data[-8:]
    os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
