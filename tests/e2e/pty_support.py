"""Running the program at a pseudo-terminal and reading what it writes
there, for the tests that type at it as a person would."""
import fcntl
import os
import pty
import select
import struct
import termios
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


class Terminal:
    """The program run at a pseudo-terminal in home (its working folder and
    HOME), as a person would start it; used with `with`, it is killed at the
    end unless it ended by itself."""

    def __init__(self, vorn, home, args=(), env=None, rows=24, cols=80):
        env = dict(os.environ, HOME=home, TERM="xterm", **(env or {}))
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(home)
                os.execve(vorn, [vorn, *args], env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.status = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Kills the program unless it ended by itself, and closes the terminal."""
        if self.status is None:
            try:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        try:
            os.close(self.fd)
        except OSError:
            pass
        PENDING.pop(self.fd, None)

    def wait_exit(self, timeout=20.0, confirm=None):
        """Waits for the program to end, reading what it shows (and typing y
        when it shows the question confirm); its exit status."""
        deadline = time.time() + timeout
        seen = b""
        while time.time() < deadline:
            wpid, wstatus = os.waitpid(self.pid, os.WNOHANG)
            if wpid == self.pid:
                self.status = os.waitstatus_to_exitcode(wstatus)
                return self.status
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if ready:
                try:
                    seen += os.read(self.fd, 4096)
                except OSError:
                    pass
                if confirm is not None and confirm.encode() in seen:
                    os.write(self.fd, b"y\r")
                    seen = b""
        raise AssertionError("the program did not end")
