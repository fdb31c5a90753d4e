#!/usr/bin/env python3
"""Drives vorn at a terminal, as a person would, through a pseudo-terminal.

Checks that Ctrl-C at the prompt neither ends the program nor breaks the
line editor, that a command typed without its semicolon runs, that a line
ending in "+" continues on a "continuation> " prompt, and that Quit ends the
program with status 0 and saves the command history.
"""
import os
import shutil
import sys
import tempfile
import time

from pty_support import Terminal, read_until


def main():
    vorn = sys.argv[1]
    home = tempfile.mkdtemp(prefix="vorn-pty-")
    try:
        return drive(vorn, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def drive(vorn, home):
    with Terminal(vorn, home) as term:
        fd = term.fd
        read_until(fd, "vorn> ")
        os.write(fd, b"\x03")              # Ctrl-C at the prompt
        time.sleep(0.3)
        os.write(fd, b"\r")               # the prompt comes back, nothing else happens
        read_until(fd, "vorn> ")
        os.write(fd, b"showchar +\r")     # a continued command
        read_until(fd, "continuation> ")
        os.write(fd, b"bogus\r")
        out = read_until(fd, "vorn> ")
        assert "Error(#152)" in out or "Error" in out, out
        os.write(fd, b"quit\r")           # no semicolon: the terminal reader adds it
        status = term.wait_exit()
        assert status == 0, f"exit status {status}"
    history = os.path.join(home, ".vornhistory")
    assert os.path.exists(history), "history file not written"
    with open(history, encoding="utf-8", errors="replace") as f:
        assert "quit" in f.read()
    print("console pty test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
