#!/usr/bin/env python3
"""Runs one end-to-end case: `vorn -n [args] CASE.cmd` and compares its output.

Files beside CASE.cmd:
  CASE.out     expected standard output (required)
  CASE.err     expected standard error (optional; otherwise stderr is not compared)
  CASE.status  expected exit status (optional; default 0)
  CASE.args    extra command-line options, one per line, put before the file (optional)
  CASE.stdin   text given on standard input (optional; default none)
  CASE.vornrc  installed as ~/.vornrc for the run (optional)
  CASE.nofile  when present the command file is not passed (options only)

With --storage=full the case runs with every data matrix held in full
storage instead of the compact store (the factory setting) and must give the
same output: unless an input chooses its storage itself,
"set dataStorage=full;" is put before every DATA, CHARACTERS and
DISTANCES block of the case's inputs (copies of them), on the same line so
that line numbers stay, and taken out of the output again.

Every case runs with VORN_CPU_FEATURES=avx512f,avx2: the likelihood kernels
are then the SSE2 families, which every x86-64 processor has.  The vector
families add in different orders (in single precision the last digits of a
score move too), and estimates at flat optima follow the last bits of the
likelihood, so outputs would otherwise depend on the processor the tests run
on (the unit tests hold every family to the double reference).  With --cpu-features=LIST the program runs with
VORN_CPU_FEATURES=LIST instead, which switches processor features off for
every kernel ("none": all of them).

With --numbers standard output need not be equal byte for byte: every byte
outside the numbers must be, and each number must agree with the expected
one within the tolerance of its kind (compare_numbers.py: -lnL 1e-6
relative, other numbers 1e-3, integers exactly, beyond the rounding of the
printed digits).  Runs in single precision take it with the portable
kernels: their float sums add in another order than the vector families'
and move the last printed digits.  --rel=KIND:TOL (repeatable) sets the
tolerance of one kind for the case instead, and --flat=REGEX makes the
lines it finds (estimates on flat optima) of kind "flat".

The program runs in a fresh scratch folder that is also its HOME; the path
{CASEDIR} in .args is replaced by the folder of the cases, and that folder is
written <CASES> (the scratch folder <SCRATCH>) in the compared texts.  What truly varies
between runs (dates, clock times, timings, the scratch folder, progress
meters) is masked in both texts before they are compared.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MONTH = r"(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*"
DAY = r"(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)[a-z]*"
MASKS = [
    # A progress meter starts only once the clock second has changed since
    # its operation began, so whether a short operation shows one depends on
    # the machine's load: a meter (its title line and bar) is left out.
    (re.compile(r"\n(?:[^\n\r]*\.\.\.)?\n(?:\r\[[# ]{50}\] [0-9.]+% )+\n?"), ""),
    (re.compile(DAY + r",? +" + MONTH + r" +\d{1,2},?( +\d{1,2}:\d{2}(:\d{2})?( +[AP]M)?)?( +\d{4})?"), "<DATE>"),
    (re.compile(MONTH + r" +\d{1,2},? +\d{4}"), "<DATE>"),
    (re.compile(r"\b\d{1,2}:\d{2}:\d{2}(\.\d+)?\b"), "<TIME>"),
    # A time of a minute or more was already masked as <TIME> above.
    (re.compile(r"(?i)(time used[^=:]*[=:] *)(<TIME>|[0-9.:]+)( *\(?[^\n]*\)?)?"), r"\1<SECS>"),
    (re.compile(r"(?i)\b[0-9.]+ *(sec|secs|seconds)\b"), "<SECS>"),
]


def windows_path(path):
    """The path as a program under wine sees it (drive Z: is the root)."""
    return "Z:" + path.replace("/", "\\")


def mask(text, scratch, casedir=None):
    if os.environ.get("VORN_E2E_WINDOWS_PATHS"):
        text = text.replace(windows_path(scratch), "<SCRATCH>")
        if casedir:
            text = text.replace(windows_path(casedir), "<CASES>")
    text = text.replace(scratch, "<SCRATCH>")
    if casedir:
        text = text.replace(casedir, "<CASES>")
    for pattern, replacement in MASKS:
        text = pattern.sub(replacement, text)
    return text


# Switched off in every run: the kernels every x86-64 processor has.
PORTABLE_FEATURES = "avx512f,avx2"

STORAGE_SWITCH = "set dataStorage=full; "
DATA_BLOCK = re.compile(r"(?i)\bbegin\s+(data|characters|distances)\s*;")


def force_full_storage(text):
    # A case that chooses its storage itself keeps its choice.
    if "datastorage" in text.lower():
        return text
    return DATA_BLOCK.sub(lambda m: STORAGE_SWITCH + m.group(0), text)


def read(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return f.read()


class Outcome:
    """The masked expected and actual texts of one run of a case."""

    def __init__(self, expected_out, out, expected_err, err, expected_status, status, raw_err):
        self.expected_out, self.out = expected_out, out
        self.expected_err, self.err = expected_err, err
        self.expected_status, self.status = expected_status, status
        self.raw_err = raw_err

    def failures(self, numbers=False, rel=None, flat=None):
        found = []
        if numbers:
            from compare_numbers import REL_TOL, numeric_mismatches

            mismatches = numeric_mismatches(self.expected_out, self.out, dict(REL_TOL, **(rel or {})),
                                            re.compile(flat) if flat else None)
            if mismatches:
                found.append(("stdout numbers", self.expected_out, self.out, mismatches))
        elif self.out != self.expected_out:
            found.append(("stdout", self.expected_out, self.out))
        if self.expected_err is not None and self.err != self.expected_err:
            found.append(("stderr", self.expected_err, self.err))
        if self.status != self.expected_status:
            found.append(("exit status", str(self.expected_status), str(self.status)))
        if getattr(self, "log_problem", None):
            found.append(("log", "", self.log_problem))
        return found


def shown_in_order(shown, log):
    """Whether every line shown is in the log, in the same order.  The log
    may hold more: output sent to the log alone while the display is off (a
    simulation with monitoring off) is not shown."""
    logged = log.rstrip("\n").split("\n")
    at = 0
    for line in shown.rstrip("\n").split("\n"):
        while at < len(logged) and logged[at] != line:
            at += 1
        if at == len(logged):
            return False
        at += 1
    return True


def run_case(vorn, case, full_storage=False, cpu_features=None):
    """Runs CASE.cmd as the test does; returns an Outcome, or a message
    (str) when the case cannot run."""
    case = os.path.abspath(case)
    base = case[: -len(".cmd")]
    casedir = os.path.dirname(case)
    expected_out = read(base + ".out")
    if expected_out is None:
        return f"missing {base}.out"
    expected_err = read(base + ".err")
    expected_status = int(read(base + ".status", "0").strip())
    args = [a.replace("{CASEDIR}", casedir) for a in read(base + ".args", "").splitlines() if a.strip()]

    scratch = tempfile.mkdtemp(prefix="vorn-e2e-")
    copies = None
    try:
        # Every case runs on a copy of the cases folder, which stands for
        # <CASES>: its path has the same length wherever the checkout lies, so
        # messages that wrap around a file name wrap alike on every machine.
        copies = tempfile.mkdtemp(prefix="vorn-e2e-cases-")
        copy = os.path.join(copies, "cases")
        shutil.copytree(casedir, copy)
        if full_storage:
            # ... rewritten to hold every data matrix in full storage.
            switched = False
            for name in os.listdir(copy):
                path = os.path.join(copy, name)
                if name.endswith((".cmd", ".vornrc", ".stdin", ".nex")):
                    with open(path, encoding="utf-8", errors="surrogateescape") as f:
                        text = f.read()
                    rewritten = force_full_storage(text)
                    switched |= name.startswith(os.path.basename(base) + ".") and rewritten != text
                    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                        f.write(rewritten)
            if not switched:
                return "--storage=full: the case reads no data block it could switch"
        original_casedir, casedir = casedir, copy
        case = os.path.join(copy, os.path.basename(case))
        base = case[: -len(".cmd")]
        stdin = read(base + ".stdin", "")
        args = [a.replace(original_casedir, casedir) for a in args]
        rc = read(base + ".vornrc")
        if rc is not None:
            with open(os.path.join(scratch, ".vornrc"), "w") as f:
                f.write(rc)
        env = dict(os.environ, HOME=scratch)
        if os.environ.get("VORN_E2E_WINDOWS_PATHS"):
            # Under wine the program sees the folders as Z:\... (its
            # current folder among them): home is given in that form too.
            env["HOME"] = windows_path(scratch)
        env["VORN_CPU_FEATURES"] = cpu_features if cpu_features else PORTABLE_FEATURES
        # VORN_E2E_LAUNCHER runs the program through another (wine for the
        # Windows program); VORN_E2E_LOG adds "-L log" to every run.
        launcher = os.environ.get("VORN_E2E_LAUNCHER", "").split()
        command = [*launcher, vorn, "-n", *args]
        if os.environ.get("VORN_E2E_LOG"):
            command[len(launcher) + 2:len(launcher) + 2] = ["-L", os.path.join(scratch, "vorn-e2e.log")]
        if not os.path.exists(base + ".nofile"):
            command.append(case)
        if launcher and os.environ.get("VORN_E2E_WINDOWS_PATHS"):
            # wine passes every variable but HOME to the program: cmd.exe
            # sets it inside.
            words = [windows_path(vorn)] + command[len(launcher) + 1:]
            line = " ".join(f'"{w}"' if (" " in w or "&" in w) else w for w in words)
            command = [*launcher, "cmd", "/c", f"set HOME={env['HOME']}&& {line}"]
        proc = subprocess.run(command, cwd=scratch, env=env, input=stdin.encode(),
                              capture_output=True, timeout=float(os.environ.get("VORN_E2E_TIMEOUT", "290")))
        out = proc.stdout.decode("utf-8", "surrogateescape")
        err = proc.stderr.decode("utf-8", "surrogateescape")
        log_problem = None
        if os.environ.get("VORN_E2E_LOG"):
            # The log holds what the window shows from its opening on: the
            # output after the line that names it must end the log too.
            log_path = os.path.join(scratch, "vorn-e2e.log")
            found = re.search(r'\nLogging output to file "[^"\n]*vorn-e2e\.log"\.\n', out)
            if found is None and os.path.exists(log_path):
                log_problem = "the output does not say that it logs to " + log_path
            if found is not None:
                at = found.start()
                out = out[:at] + out[found.end():]
                after = out[at:]
                log = read(log_path, "")
                # A prompt left unanswered at the end of the input is shown,
                # not logged: a prompt goes to the log with the line typed.
                if after.endswith("vorn> "):
                    after = after[: -len("vorn> ")]
                if not shown_in_order(after, log):
                    log_problem = f"the log does not hold the output after its opening:\n{log!r}"
                # The log the run adds is not the case's: listings say none.
                out = re.sub(r"(Log file: )[^\n]*vorn-e2e\.log", r"\1(none)", out)
        if full_storage:
            out, err = out.replace(STORAGE_SWITCH, ""), err.replace(STORAGE_SWITCH, "")
        out, err = mask(out, scratch, casedir), mask(err, scratch, casedir)
        if cpu_features:
            # The program reports the processor's features; with them switched
            # off that line differs, and nothing else may.
            out = out.replace("SSSE3 instructions not supported", "SSSE3 instructions supported")
        outcome = Outcome(mask(expected_out, scratch, casedir), out,
                          None if expected_err is None else mask(expected_err, scratch, casedir), err,
                          expected_status, proc.returncode, proc.stderr.decode("utf-8", "replace"))
        outcome.log_problem = log_problem
        return outcome
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if copies:
            shutil.rmtree(copies, ignore_errors=True)


def main():
    full_storage = "--storage=full" in sys.argv[1:]
    numbers = "--numbers" in sys.argv[1:]
    cpu_features = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--cpu-features=")]
    rel = {}
    for a in sys.argv[1:]:
        if a.startswith("--rel="):
            kind, tol = a[len("--rel="):].split(":")
            rel[kind] = float(tol)
    if rel:
        from compare_numbers import REL_TOL

        unknown = sorted(set(rel) - set(REL_TOL))
        if unknown or "--numbers" not in sys.argv[1:]:
            print(f"--rel needs --numbers and one of the kinds {', '.join(REL_TOL)}; got {', '.join(rel)}")
            return 1
    flat = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--flat=")]
    positional = [a for a in sys.argv[1:]
                  if not a.startswith(("--storage=", "--cpu-features=", "--numbers", "--rel=", "--flat="))]
    outcome = run_case(os.path.abspath(positional[0]), positional[1], full_storage, cpu_features[-1] if cpu_features else None)
    if isinstance(outcome, str):
        print(outcome)
        return 1
    if flat and not any(re.search(flat[-1], line) for line in outcome.expected_out.splitlines()):
        print(f"--flat={flat[-1]} finds no line of the expected output")
        return 1
    failures = outcome.failures(numbers, rel, flat[-1] if flat else None)
    for what, want, got, *mismatches in failures:
        for found in mismatches:
            print(f"--- {what}: beyond tolerance\n" + "\n".join(found) + "\n")
        print(f"--- {what}: expected\n{want!r}\n--- {what}: got\n{got!r}\n")
        if what != "exit status":
            import difflib
            sys.stdout.writelines(difflib.unified_diff(
                want.splitlines(True), got.splitlines(True), "expected", "got"))
    if failures and outcome.raw_err and outcome.expected_err is None:
        print("--- stderr was\n" + outcome.raw_err)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
