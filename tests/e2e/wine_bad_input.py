#!/usr/bin/env python3
"""Files that make trouble for the Windows program, run under wine.

    wine_bad_input.py VORN_WIN_EXE

Each case builds its files in a fresh scratch folder, runs
`wine vorn-win.exe -n FILE` there and checks what must hold: a failure is
reported in words and ends the run with an error status, and no file of the
user's is lost or changed.  Needs WINEPREFIX (and the rest of the wine set-up
of scripts/test-windows) in the environment.  Prints one line per failed
check; the last line says how many checks failed.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

EXE = None
FAILURES = []
DATA = """#NEXUS
begin data; dimensions ntax=4 nchar=4; format datatype=dna; matrix
a ACGT
b ACGA
c ACTT
d AGTT
;
end;
"""


def check(condition, what, detail=""):
    if not condition:
        FAILURES.append(f"{what}\n{detail}")


def has(out, text):
    """Whether text is in the output, however the output's lines were wrapped."""
    return " ".join(text.split()) in " ".join(out.split())


def run(d, commands):
    with open(os.path.join(d, "run.nex"), "w", newline="\r\n") as f:
        f.write("#NEXUS\nbegin vorn;\nexecute data.nex;\n" + commands + "\nquit;\nend;\n")
    p = subprocess.run(["wine", EXE, "-n", "run.nex"], cwd=d, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def scratch():
    d = tempfile.mkdtemp(prefix="vorn-wine-bad-")
    with open(os.path.join(d, "data.nex"), "w") as f:
        f.write(DATA)
    return d


def case_read_only_file_is_not_replaced():
    # A read-only file (wine shows a file without write permission as
    # read-only) cannot be replaced on Windows: the save says so, and the
    # file keeps what it held.
    d = scratch()
    target = os.path.join(d, "kept.tre")
    old = "#NEXUS\n[the only copy]\n"
    with open(target, "w") as f:
        f.write(old)
    os.chmod(target, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    status, out = run(d, "alltrees;\nsavetrees file=kept.tre replace;")
    check(status == 32, "a refused replacement ends -n with status 32", out)
    check(has(out, 'Access to file "kept.tre" denied'), "the refusal is reported as access denied", out)
    check("I/O error" not in out, "no unexplained I/O error", out)
    check(open(target).read() == old, "the read-only file is unchanged", open(target).read())
    check(sorted(os.listdir(d)) == ["data.nex", "kept.tre", "run.nex"], "no temporary file is left",
          " ".join(sorted(os.listdir(d))))
    os.chmod(target, stat.S_IRUSR | stat.S_IWUSR)
    shutil.rmtree(d, ignore_errors=True)


def case_writable_file_is_replaced():
    # The same save over a writable file replaces it whole.
    d = scratch()
    target = os.path.join(d, "kept.tre")
    with open(target, "w") as f:
        f.write("#NEXUS\n[the old copy]\n")
    status, out = run(d, "alltrees;\nsavetrees file=kept.tre replace;\ngettrees file=kept.tre;")
    check(status == 0, "the replacement succeeds", out)
    text = open(target).read()
    check("the old copy" not in text and "tree " in text.lower(), "the file holds the new trees", text)
    check(has(out, "1 tree read from file"), "the new file is read back", out)
    shutil.rmtree(d, ignore_errors=True)


def case_read_only_folder_takes_no_file():
    # A folder the user may not write to: the save is refused in words and
    # nothing is created.  Root writes anywhere, so there is nothing to
    # see when the run is root's.
    if os.geteuid() == 0:
        return "skipped (run as root, who may write into a read-only folder)"
    d = scratch()
    locked = os.path.join(d, "locked")
    os.mkdir(locked)
    os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
    status, out = run(d, "alltrees;\nsavetrees file=locked/new.tre;")
    check(status == 32, "a refused save ends -n with status 32", out)
    check("could not be opened" in out or "denied" in out, "the refusal is reported", out)
    check(os.listdir(locked) == [], "nothing is created in the folder", " ".join(os.listdir(locked)))
    os.chmod(locked, stat.S_IRWXU)
    shutil.rmtree(d, ignore_errors=True)


def main():
    global EXE
    EXE = sys.argv[1]
    cases = [f for name, f in sorted(globals().items()) if name.startswith("case_")]
    for case in cases:
        before = len(FAILURES)
        skipped = case()
        print(f"{skipped or ('FAILED' if len(FAILURES) > before else 'passed')} {case.__name__[5:]}")
    for failure in FAILURES:
        print("FAILED: " + failure)
    print(f"{len(cases)} cases, {len(FAILURES)} failed checks")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
