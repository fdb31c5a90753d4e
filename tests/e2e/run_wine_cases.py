#!/usr/bin/env python3
"""Runs the end-to-end cases with the Windows program under wine.

    run_wine_cases.py VORN_WIN_EXE CASES_DIR [--jobs N] [--list FILE] [--report FILE] [NAME_REGEX]

Each case runs as `wine vorn-win.exe -n -L log [args] CASE.cmd` (run_case.py
with VORN_E2E_LAUNCHER=wine and VORN_E2E_LOG=1) and is compared with the same
expected output as the Linux program, and the log with what the program
showed.  The banner names the platform: "for Windows" stands for "for Linux"
in the comparison.  --list FILE runs only the cases named in FILE (one a
line, '#' comments); NAME_REGEX only the cases whose names it finds.  The
report (default stdout) lists every case that differs with its first
differing lines and what the run wrote to standard error; the last line
says "N passed, N failed".

A run that never reached the program is run once more: it printed nothing
at all (the program's banner always comes first) and standard error holds
only what cmd.exe or wine say when they cannot start a program, or nothing
with exit status 1, which the program never gives without its banner.  Seen
on a loaded machine: cmd.exe's "Can't recognize '...vorn-win.exe ...' as an
internal or external command" (status 9009, 49 as wine hands it on) for a
program that is there.  The report lists every case run again ("RETRIED")
with what its first run said, whether the second run passed or not.
"""
import concurrent.futures
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_case  # noqa: E402

PLATFORM = re.compile(r"(\b1\.0 \(build \d+\)) for Windows")

# What cmd.exe and wine say when the program could not be started.
LAUNCH_FAILURE = re.compile(r"Can't recognize '.*vorn-win\.exe.*' as an internal or external command, or batch "
                            r"script\.|wine: |wine client error")


def not_started(outcome):
    """Whether the run never reached the program (see above)."""
    if isinstance(outcome, str) or outcome.out or not outcome.expected_out:
        return False
    said = [line for line in outcome.raw_err.splitlines() if line.strip()]
    if not said:
        return outcome.status == 1
    return all(LAUNCH_FAILURE.match(line) for line in said)


def stderr_lines(text):
    said = text.splitlines()
    lines = ["  standard error:" + ("" if said else " (nothing)")]
    lines.extend("    " + line for line in said[:40])
    if len(said) > 40:
        lines.append(f"    ... {len(said) - 40} more lines")
    return lines


def run_one(exe, case):
    """Runs a case: (None when it passed, or what differs; what its first
    run said when that run never reached the program, or None)."""
    outcome = run_case.run_case(exe, case)
    retried = None
    if not_started(outcome):
        retried = "\n".join([f"  the first run printed nothing (exit status {outcome.status})"] +
                            stderr_lines(outcome.raw_err))
        outcome = run_case.run_case(exe, case)
    return compare(outcome), retried


def compare(outcome):
    if isinstance(outcome, str):
        return outcome
    outcome.out = PLATFORM.sub(r"\1 for Linux", outcome.out)
    outcome.err = PLATFORM.sub(r"\1 for Linux", outcome.err)
    failures = outcome.failures()
    if not failures:
        return None
    lines = []
    if not outcome.failures(numbers=True):
        # Another LAPACK (the reference one) and another maths library move
        # the last printed digits; every byte outside the numbers is equal.
        lines.append("  equal number by number (compare_numbers.py tolerances)")
    for what, want, got, *_ in failures:
        if what in ("stdout", "stderr"):
            diff = list(difflib.unified_diff(want.splitlines(), got.splitlines(), "expected", "got", n=1,
                                             lineterm=""))
            lines.append(f"  {what}:")
            lines.extend("    " + d for d in diff[2:40])
            if len(diff) > 40:
                lines.append(f"    ... {len(diff) - 40} more diff lines")
        else:
            lines.append(f"  {what}: expected {want[:200]!r}, got {got[:400]!r}")
    # What wine and cmd.exe said (their own failures go there too), unless
    # the comparison above shows it already.
    if not any(what == "stderr" for what, *_ in failures):
        lines.extend(stderr_lines(outcome.raw_err))
    return "\n".join(lines)


def main():
    args = sys.argv[1:]
    jobs = 2
    listed = None
    report = None
    positional = []
    i = 0
    while i < len(args):
        if args[i] == "--jobs":
            jobs = int(args[i + 1])
            i += 2
        elif args[i] == "--list":
            with open(args[i + 1]) as f:
                listed = {l.split("#")[0].strip() for l in f} - {""}
            i += 2
        elif args[i] == "--report":
            report = args[i + 1]
            i += 2
        else:
            positional.append(args[i])
            i += 1
    exe, cases_dir = os.path.abspath(positional[0]), os.path.abspath(positional[1])
    pattern = re.compile(positional[2]) if len(positional) > 2 else None
    names = sorted(n[:-4] for n in os.listdir(cases_dir) if n.endswith(".cmd"))
    if listed is not None:
        names = [n for n in names if n in listed]
    if pattern is not None:
        names = [n for n in names if pattern.search(n)]
    os.environ["VORN_E2E_LAUNCHER"] = os.environ.get("VORN_E2E_LAUNCHER", "wine")
    os.environ["VORN_E2E_LOG"] = "1"
    os.environ["VORN_E2E_WINDOWS_PATHS"] = "1"
    results, retries = {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(run_one, exe, os.path.join(cases_dir, n + ".cmd")): n for n in names}
        for future in concurrent.futures.as_completed(futures):
            name = futures[future]
            try:
                results[name], retries[name] = future.result()
            except Exception as e:  # a time-out or a crash of the runner
                results[name], retries[name] = f"  could not run: {e!r}", None
    failed = [n for n in names if results[n] is not None]
    retried = [n for n in names if retries[n] is not None]
    text = []
    for n in retried:
        text.append(f"RETRIED {n}: {'failed' if results[n] is not None else 'passed'} when run again\n"
                    f"{retries[n]}\n")
    for n in failed:
        text.append(f"FAILED {n}\n{results[n]}\n")
    text.append(f"{len(names) - len(failed)} passed, {len(failed)} failed" +
                (f" ({len(retried)} run again after a start-up failure)" if retried else ""))
    out = "\n".join(text) + "\n"
    if report:
        with open(report, "w") as f:
            f.write(out)
        if retried:
            print(f"Run again after a start-up failure: {' '.join(retried)}")
        print(f"Failed: {' '.join(failed)}" if failed else "")
        print(text[-1])
    else:
        sys.stdout.write(out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
