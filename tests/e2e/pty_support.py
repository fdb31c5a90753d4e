"""Reading what a program writes to a pseudo-terminal, for the tests that
type at it as a person would."""
import os
import select
import time

PENDING = {}  # per descriptor: what was read after the text last waited for


def read_until(fd, text, timeout=60.0):
    """Reads until text appears and returns everything up to its end; what
    came after it is kept for the next call."""
    data = PENDING.pop(fd, b"")
    deadline = time.time() + timeout
    while text.encode() not in data and time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    at = data.find(text.encode())
    if at < 0:
        raise AssertionError(f"timed out waiting for {text!r}; got:\n{data.decode('utf-8', 'replace')[-3000:]}")
    end = at + len(text.encode())
    PENDING[fd] = data[end:]
    return data[:end].decode("utf-8", "replace")


def alive(pid):
    """Whether the process runs: a zombie, not yet reaped by its parent, is dead."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False
