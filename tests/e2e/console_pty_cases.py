#!/usr/bin/env python3
"""Console cases that need a terminal: each runs vorn on a pseudo-terminal in
a fresh scratch folder (also its HOME), types as a person would and checks
what the program shows, its exit status and the files it leaves.

    console_pty_cases.py VORN [CASE ...]   (no CASE: every case)
"""
import fcntl
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from pty_support import Terminal


class Session(Terminal):
    """One run of vorn at a terminal of the given size, in a scratch folder
    holding the given files; keeps everything the terminal showed."""

    def __init__(self, vorn, args=(), rows=24, cols=80, files=None, home=None, env=None):
        self.home = home or tempfile.mkdtemp(prefix="vorn-pty-")
        for name, text in (files or {}).items():
            with open(os.path.join(self.home, name), "w") as f:
                f.write(text)
        super().__init__(vorn, self.home, args, env, rows, cols)
        self.seen = b""  # everything shown so far
        self.mark = 0  # start of what expect() has not consumed

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:
            return None
        if not chunk:
            return None
        self.seen += chunk
        return True

    def expect(self, text, timeout=20.0):
        """Waits until text appears after what earlier calls consumed; returns
        the output up to and including it."""
        want = text.encode()
        deadline = time.time() + timeout
        while True:
            at = self.seen.find(want, self.mark)
            if at >= 0:
                out = self.seen[self.mark:at + len(want)]
                self.mark = at + len(want)
                return out.decode("utf-8", "replace")
            if time.time() > deadline or self.read_some(0.2) is None:
                raise AssertionError(f"waiting for {text!r}; the terminal showed:\n"
                                     + self.seen[self.mark:].decode("utf-8", "replace"))

    def expect_any(self, texts, timeout=20.0):
        """Waits for the first of texts to appear; returns its index."""
        deadline = time.time() + timeout
        while True:
            hits = [(self.seen.find(t.encode(), self.mark), i) for i, t in enumerate(texts)]
            hits = [(at, i) for at, i in hits if at >= 0]
            if hits:
                at, i = min(hits)
                self.mark = at + len(texts[i].encode())
                return i
            if time.time() > deadline or self.read_some(0.2) is None:
                raise AssertionError(f"waiting for one of {texts!r}; the terminal showed:\n"
                                     + self.seen[self.mark:].decode("utf-8", "replace"))

    def quiet_for(self, seconds):
        """Output shown during the next seconds (nothing is consumed)."""
        start = len(self.seen)
        end = time.time() + seconds
        while time.time() < end:
            if self.read_some(0.1) is None:
                break
        return self.seen[start:].decode("utf-8", "replace")

    def type(self, text):
        os.write(self.fd, text.encode() if isinstance(text, str) else text)

    def command(self, text):
        """Types a command line and waits for the next prompt; what was shown."""
        self.type(text + "\r")
        return self.expect("vorn> ")

    def wait_exit(self, timeout=20.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            wpid, wstatus = os.waitpid(self.pid, os.WNOHANG)
            if wpid == self.pid:
                self.status = os.waitstatus_to_exitcode(wstatus)
                while self.read_some(0.05):
                    pass
                return self.status
            self.read_some(0.1)
        raise AssertionError("the program did not end; it showed:\n" + self.seen.decode("utf-8", "replace"))

    def file(self, name):
        path = os.path.join(self.home, name)
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()



def check(condition, message, session):
    if not condition:
        raise AssertionError(message + "\nthe terminal showed:\n" + session.seen.decode("utf-8", "replace"))


# ---- cases -----------------------------------------------------------------

def ctrl_c_keeps_the_next_command(vorn):
    """Ctrl-C drops only the input it interrupted: the command typed next
    runs, at an empty prompt and in the middle of a line alike."""
    s = Session(vorn)
    try:
        s.expect("vorn> ")
        # Ctrl-C at once after each prompt: on a busy machine it often comes
        # before the line reader waits for input, and must be taken all the same.
        for _ in range(5):
            s.type("\x03")
            s.expect("vorn> ")  # the fresh prompt: the interrupt was taken
        s.type("fstatus\r")
        s.expect("Current file status:")
        s.expect("vorn> ")
        s.type("showchar")  # interrupted half-way: never runs
        s.expect("showchar")
        s.type("\x03")
        s.expect("vorn> ")
        s.type("fstatus\r")
        out = s.expect("Current file status:")
        check("Error" not in out, "the interrupted text ran", s)
        s.expect("vorn> ")
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


def history_is_saved_when_a_file_stops(vorn):
    """Under -n a file that stops on an error (status 32) or is stopped with
    Ctrl-C (status 16) ends the program; the commands typed before are kept
    in the history file all the same."""
    files = {"bad.nex": "#NEXUS\nbogus;\n", "slow.nex": "#NEXUS\n!sleep 1\nfstatus;\n"}
    for name, status, interrupt in (("bad.nex", 32, False), ("slow.nex", 16, True)):
        s = Session(vorn, ["-n"], files=files)
        try:
            s.expect("vorn> ")
            s.command("fstatus")
            s.type(f"execute {name}\r")
            s.expect("begins...")
            if interrupt:
                time.sleep(0.3)
                s.type("\x03")
            check(s.wait_exit() == status, f"{name}: exit status {s.status}, expected {status}", s)
            history = s.file(".vornhistory")
            if history is not None:
                history = history.replace("\\040", " ")  # the editor's escape of a blank
            check(history is not None and "fstatus" in history and f"execute {name}" in history,
                  f"{name}: history file {history!r}", s)
        finally:
            s.close()


def paging_pauses_after_a_screenful(vorn):
    """With pause=msg a long listing stops after a screen (the last line
    kept for the message) and goes on when return is pressed."""
    rows = 12
    s = Session(vorn, rows=rows)
    try:
        s.expect("vorn> ")
        s.command("set pause=msg")
        s.type("help\r")
        page = s.expect("--Press return to continue--")
        lines = page.replace("\r\n", "\n").split("\n")
        # On a busy machine "help" can be typed before the line editor takes
        # the terminal, and the terminal's own echo shows it a second time;
        # that line is not the program's output.
        while len(lines) > 1 and lines[1].strip() == "help":
            lines.pop(0)
        # A full screen: the command's line, the listing and the message.
        check(rows - 1 <= len(lines) <= rows, f"{len(lines)} lines shown before the pause", s)
        check(s.quiet_for(0.5).strip() == "", "output went on without return", s)
        pauses = 1
        while True:
            s.type("\r")
            if s.expect_any(["--Press return to continue--", "vorn> "]) == 1:
                break
            pauses += 1
            check(pauses < 100, "the listing never ended", s)
        check(pauses >= 2, "a long listing paused only once", s)
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


DATA_A = "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; matrix a 01 b 10; end;\n"
DATA_B = "#NEXUS\nbegin data; dimensions ntax=3 nchar=1; matrix p 0 q 1 r 1; end;\n"
RESET = "Are you sure you want to reset the active datafile?"


def yes_no_question_answers(vorn):
    """The yes/no question at a terminal: blanks before the answer are
    skipped, an answer that is neither is asked again, and the default is
    taken for an empty line."""
    s = Session(vorn, files={"a.nex": DATA_A, "b.nex": DATA_B})
    try:
        s.expect("vorn> ")
        s.command("execute a.nex")
        s.type("execute b.nex\r")
        s.expect(RESET)
        s.type("   n\r")
        s.expect("canceled")
        s.expect("vorn> ")
        s.type("execute b.nex\r")
        s.expect(RESET)
        s.type("maybe\r")
        s.expect(RESET)  # asked again
        s.type("\r")  # the default: yes
        s.expect("Data matrix has 3 taxa")
        s.expect("vorn> ")
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


def question_gives_up_after_its_tries(vorn):
    """Fifty answers that fit no choice end the program as input that never
    came (status 1)."""
    s = Session(vorn, files={"a.nex": DATA_A, "b.nex": DATA_B})
    try:
        s.expect("vorn> ")
        s.command("execute a.nex")
        s.type("execute b.nex\r")
        for _ in range(49):
            s.expect(RESET)
            s.type("x\r")
        s.expect(RESET)
        s.type("x\r")
        check(s.wait_exit() == 1, f"exit status {s.status}", s)
    finally:
        s.close()


def startup_options(vorn):
    """-L logs from start-up on (a log that cannot be opened ends a -n run
    with status 8), -f opens a log another process holds locked, -w sets the
    width that long messages wrap at."""
    s = Session(vorn, ["-L", "start.log"])
    try:
        s.expect("vorn> ")
        s.command("fstatus")
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
        log = s.file("start.log") or ""
        check("V O R N" in log and "fstatus" in log and "Current file status:" in log, f"log {log!r}", s)
    finally:
        s.close()

    s = Session(vorn, ["-n", "-L", "no-such-folder/x.log"])
    try:
        check(s.wait_exit() == 8, f"-L with a bad path: exit status {s.status}", s)
    finally:
        s.close()

    # A log held locked by another process (this one): -n ends with status 8;
    # -f turns locking off and the log is written.
    for flags, status in ((["-n"], 8), (["-n", "-f"], 0)):
        home = tempfile.mkdtemp(prefix="vorn-pty-")
        held = open(os.path.join(home, "held.log"), "w")
        fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        s = Session(vorn, [*flags, "-L", "held.log"], home=home)
        try:
            if status == 0:
                s.expect("vorn> ")
                s.type("quit\r")
            check(s.wait_exit() == status, f"{flags}: exit status {s.status}, expected {status}", s)
            if status == 0:
                check("V O R N" in (s.file("held.log") or ""), "-f: nothing logged", s)
        finally:
            held.close()
            s.close()

    for width, joined in (([], False), (["-w", "140"], True)):
        s = Session(vorn, width)
        try:
            s.expect("vorn> ")
            s.type("bogus\r")
            out = s.expect("vorn> ")
            one_line = "look for problems in a previous command, such as an unintentional semicolon." in out
            check(one_line == joined, f"width {width}: explanation on one line: {one_line}", s)
            s.type("quit\r")
            s.wait_exit()
        finally:
            s.close()


def shell_line_goes_as_typed(vorn):
    """A "!" line typed at the prompt reaches the shell as typed: no ";" is
    added (a final backslash would turn it into a literal semicolon)."""
    s = Session(vorn)
    try:
        s.expect("vorn> ")
        s.type("!echo one\\\r")
        out = s.expect("vorn> ")
        check("one\\" in out and "one;" not in out, "the shell got another line", s)
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


def edit_reports_an_editor_that_cannot_start(vorn):
    """Edit runs the editor on the file, and says so when the editor named by
    EDITOR cannot be started instead of going on as if it had run."""
    editor = "#!/bin/sh\necho \"edited $1\" > edited.txt\n"
    s = Session(vorn, files={"data.nex": "#NEXUS\n", "ed.sh": editor}, env={"EDITOR": "./ed.sh"})
    try:
        os.chmod(os.path.join(s.home, "ed.sh"), 0o755)
        s.expect("vorn> ")
        s.command("edit data.nex")
        check((s.file("edited.txt") or "").startswith("edited "), "the editor did not run", s)
        s.type("quit\r")
        s.wait_exit()
    finally:
        s.close()

    s = Session(vorn, files={"data.nex": "#NEXUS\n"}, env={"EDITOR": "no-such-editor-here"})
    try:
        s.expect("vorn> ")
        s.type("edit data.nex\r")
        out = s.expect("vorn> ")
        check("Error(#162)" in out and 'The editor "no-such-editor-here" could not be started.' in out,
              "the failed start was not reported", s)
        s.type("quit\r")
        s.wait_exit()
    finally:
        s.close()


TREES_ABC = """#NEXUS
begin taxa; dimensions ntax=4; taxlabels Ant Bee Cricket Dragonfly; end;
begin trees; tree t = [&R] ((Ant,Bee),(Cricket,Dragonfly)); end;
"""


def tree_diagram_on_the_console(vorn):
    """A tree diagram reaches the terminal with box characters under
    semiGraph and with their ASCII forms without it."""
    s = Session(vorn, files={"t.nex": TREES_ABC}, cols=100)
    try:
        s.expect("vorn> ")
        s.command("execute t.nex")
        s.type("set semigraph=yes; showtrees\r")
        s.expect("\u2500 Ant")
        shown = s.expect("vorn> ")
        check("\u2524" in shown and "\u2514" in shown and "\u250c" in shown, "no box characters", s)
        s.type("set semigraph=no; showtrees / tCompress=yes\r")
        shown = s.expect("vorn> ")
        check("+-" in shown and "/-" in shown and "\\-" in shown, "no ASCII diagram", s)
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


FIVE_TAXA = ("#NEXUS\nbegin data; dimensions ntax=5 nchar=4; format symbols=\"01\";\n"
             "matrix a 0011 b 0101 c 1001 d 1110 e 0000; end;\n")
FIVE_TREES = ("#NEXUS\nbegin trees;\n"
              + "".join(f"tree t{i} = {t};\n" for i, t in enumerate(
                  ["((a,b),c,(d,e))", "((a,c),b,(d,e))", "((a,d),c,(b,e))", "((a,e),c,(d,b))", "((b,c),a,(d,e))"]))
              + "end;\n")


def integer_question_answers(vorn):
    """The number question at a terminal (a new Maxtrees when the trees
    read fill the buffer): an answer that is no integer is error 108 and
    the question is asked again; blanks before a number are skipped."""
    s = Session(vorn, files={"five.nex": FIVE_TAXA, "five.tre": FIVE_TREES})
    try:
        s.expect("vorn> ")
        s.command("execute five.nex")
        s.command("set maxtrees=2 increase=prompt")
        s.type("gettrees file=five.tre\r")
        s.expect("Do you want to increase 'Maxtrees'? (Y/n) ")
        s.type("y\r")
        s.expect("Enter new value for 'Maxtrees': (102):")
        s.type("4o\r")
        s.expect("Error(#108): Invalid integer value: 4o")
        s.expect("Enter new value for 'Maxtrees': (102):")
        s.type("   20\r")
        s.expect("(1)> ")  # what to do when the limit is hit next time
        s.type("\r")
        s.expect("Maxtrees reset to 20")
        s.expect("5 trees read from file")
        s.expect("vorn> ")
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


def progress_meter_at_a_terminal(vorn):
    """Work that lasts more than a second shows its title and a bar of 50
    places with the percentage done, redrawn on its own line; Ctrl-C stops
    the work and the prompt comes back."""
    rng = random.Random(5)
    rows = "".join(f"t{t:02d} {''.join(rng.choice('ACGT') for _ in range(100))}\n" for t in range(40))
    data = "#NEXUS\nbegin data; dimensions ntax=40 nchar=100; format datatype=dna;\nmatrix\n" + rows + ";\nend;\n"
    s = Session(vorn, files={"d.nex": data})
    try:
        s.expect("vorn> ")
        s.command("execute d.nex")
        s.type("randtrees nreps=100000000 seed=1\r")
        s.expect("Evaluating random trees...")
        shown = s.expect("% ", timeout=30)
        check(re.search(r"\r\[[# ]{50}\] \d+\.\d% $", shown) is not None, "no progress bar", s)
        s.type("\x03")
        s.expect("Evaluation aborted after")
        s.expect("vorn> ")
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


def no_progress_meter_in_batch_output(vorn):
    """The same work under -n with its output going to a pipe and to a log
    shows no meter in either: neither its title nor a single update."""
    rng = random.Random(5)
    rows = "".join(f"t{t:02d} {''.join(rng.choice('ACGT') for _ in range(100))}\n" for t in range(40))
    home = tempfile.mkdtemp(prefix="vorn-batch-")
    with open(os.path.join(home, "d.nex"), "w") as f:
        f.write("#NEXUS\nbegin data; dimensions ntax=40 nchar=100; format datatype=dna;\nmatrix\n" + rows
                + ";\nend;\n")
    with open(os.path.join(home, "run.nex"), "w") as f:
        f.write("#NEXUS\nbegin vorn;\nlog file=run.log replace;\nexecute d.nex;\n!touch started\n"
                "randtrees nreps=100000000 seed=1;\nquit;\nend;\n")
    p = subprocess.Popen([vorn, "-n", "run.nex"], cwd=home, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, env=dict(os.environ, HOME=home))
    started = os.path.join(home, "started")
    deadline = time.time() + 120
    while not os.path.exists(started) and time.time() < deadline:
        time.sleep(0.1)
    # Well past the second after which a meter starts.
    time.sleep(4)
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=60)
    out = out.decode("utf-8", "replace")
    if "Evaluation aborted after" not in out:
        raise AssertionError("the work did not run:\n" + out[-3000:])
    with open(os.path.join(home, "run.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()
    for what, text in (("output", out), ("log", log)):
        if "\r" in text or "[#" in text or "Evaluating random trees..." in text:
            raise AssertionError(f"a progress meter in the batch {what}:\n" + text[-3000:])


def unbuffered_output_files(vorn):
    """-u: what a command wrote to the log is in the file while the program
    waits at the next prompt."""
    s = Session(vorn, ["-u"])
    try:
        s.expect("vorn> ")
        s.command("log file=u.log")
        s.command("fstatus")
        log = s.file("u.log") or ""
        check(log.endswith("Default tree file: (none)\n\n"), f"the log holds {log[-200:]!r}", s)
        s.type("quit\r")
        check(s.wait_exit() == 0, f"exit status {s.status}", s)
    finally:
        s.close()


CASES = {
    f.__name__: f
    for f in (ctrl_c_keeps_the_next_command, history_is_saved_when_a_file_stops, paging_pauses_after_a_screenful,
              yes_no_question_answers, question_gives_up_after_its_tries, startup_options,
              shell_line_goes_as_typed, edit_reports_an_editor_that_cannot_start,
              tree_diagram_on_the_console, integer_question_answers, progress_meter_at_a_terminal,
              no_progress_meter_in_batch_output, unbuffered_output_files)
}


def main():
    vorn = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or list(CASES)
    failed = 0
    # Every session's scratch folder is made inside this one, removed at the end.
    tempfile.tempdir = tempfile.mkdtemp(prefix="vorn-pty-")
    try:
        for name in names:
            try:
                CASES[name](vorn)
                print(f"ok {name}")
            except AssertionError as e:
                failed += 1
                print(f"FAILED {name}: {e}")
    finally:
        shutil.rmtree(tempfile.tempdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
