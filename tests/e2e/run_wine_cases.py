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
differing lines; the last line says "N passed, N failed".
"""
import concurrent.futures
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_case  # noqa: E402

PLATFORM = re.compile(r"(\b1\.0 \(build \d+\)) for Windows")


def run_one(exe, case):
    outcome = run_case.run_case(exe, case)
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
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(run_one, exe, os.path.join(cases_dir, n + ".cmd")): n for n in names}
        for future in concurrent.futures.as_completed(futures):
            name = futures[future]
            try:
                results[name] = future.result()
            except Exception as e:  # a time-out or a crash of the runner
                results[name] = f"  could not run: {e!r}"
    failed = [n for n in names if results[n] is not None]
    text = []
    for n in failed:
        text.append(f"FAILED {n}\n{results[n]}\n")
    text.append(f"{len(names) - len(failed)} passed, {len(failed)} failed")
    out = "\n".join(text) + "\n"
    if report:
        with open(report, "w") as f:
            f.write(out)
        print(f"Failed: {' '.join(failed)}" if failed else "")
        print(text[-1])
    else:
        sys.stdout.write(out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
