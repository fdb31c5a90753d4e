#!/usr/bin/env python3
"""Reruns end-to-end cases and compares, number by number, the output with
the expected output: for a change that moves the last digits of results (a
new kernel, another precision) this tells which lines moved by more than the
tolerance of their kind and need a look before the expected outputs are
rewritten.

  compare_numbers.py VORN CASE.cmd... [--cpu-features=LIST] [--storage=full]
                     [--rel=KIND:TOL ...] [--write] [--quiet]

Lines are paired by their text with every number taken out and blanks
squeezed (single precision prints fewer digits, so columns narrow); lines
that have no partner are listed as structural changes.  A number's kind
comes from its line: "lnL" (a line that names ln L or likelihood),
"pct" (a line with %), "est" (a line with =) and "other" (tree tables,
branch lengths, site values).  Two numbers agree when they differ by at most
half a unit in the last printed digit of each plus the kind's relative
tolerance times the larger of the two; integers must be equal.

--write rewrites CASE.out with the new output of every case whose output
changed (only after the lines beyond tolerance have been looked at).
"""
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_case import run_case  # noqa: E402

NUMBER = re.compile(r"(?<![\w.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?(?![\w])")
REL_TOL = {"lnL": 1e-6, "pct": 1e-3, "est": 1e-3, "other": 1e-3}


def kind_of(line):
    low = line.lower()
    if re.search(r"ln ?l\b|likelihood", low):
        return "lnL"
    if "%" in line:
        return "pct"
    if "=" in line:
        return "est"
    return "other"


def skeleton(line):
    return " ".join(NUMBER.sub("#", line).split())


def half_ulp(text):
    mantissa, _, exponent = text.lower().partition("e")
    decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
    return 0.5 * 10.0 ** (-decimals + (int(exponent) if exponent else 0))


def is_integer(text):
    return re.fullmatch(r"[-+]?\d+", text) is not None


def compare_line(old, new, rel):
    """The kind of the line, its numbers beyond tolerance (old, new, relative
    difference beyond printed rounding) and the largest such difference."""
    beyond = []
    largest = 0.0
    kind = kind_of(old)
    for a, b in zip(NUMBER.findall(old), NUMBER.findall(new)):
        x, y = float(a), float(b)
        if is_integer(a) and is_integer(b):
            if x != y:
                beyond.append((a, b, float("inf")))
            continue
        # What the printed rounding of the two cannot explain.
        difference = max(0.0, abs(x - y) - half_ulp(a) - half_ulp(b)) / max(abs(x), abs(y), 1e-300)
        largest = max(largest, difference)
        if difference > rel[kind]:
            beyond.append((a, b, difference))
    return kind, beyond, largest


def compare(expected, got, rel):
    """Yields (kind, old line, new line, beyond, largest) per changed pair
    and (None, old lines, new lines, None, None) per structural change."""
    old, new = expected.splitlines(), got.splitlines()
    matcher = difflib.SequenceMatcher(None, [skeleton(x) for x in old], [skeleton(x) for x in new],
                                      autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            for a, b in zip(old[i1:i2], new[j1:j2]):
                if a != b:
                    kind, beyond, largest = compare_line(a, b, rel)
                    yield kind, a, b, beyond, largest
        else:
            yield None, old[i1:i2], new[j1:j2], None, None


def main():
    args = sys.argv[1:]
    rel = dict(REL_TOL)
    for a in args:
        if a.startswith("--rel="):
            kind, tol = a[len("--rel="):].split(":")
            rel[kind] = float(tol)
    features = [a.split("=", 1)[1] for a in args if a.startswith("--cpu-features=")]
    full = "--storage=full" in args
    write, quiet = "--write" in args, "--quiet" in args
    positional = [a for a in args if not a.startswith("--")]
    vorn, cases = os.path.abspath(positional[0]), positional[1:]
    worst = {}
    flagged = 0
    for case in cases:
        name = os.path.basename(case)[: -len(".cmd")]
        outcome = run_case(vorn, case, full, features[-1] if features else None)
        if isinstance(outcome, str):
            print(f"{name}: {outcome}")
            continue
        if outcome.status != outcome.expected_status:
            print(f"{name}: exit status {outcome.status}, expected {outcome.expected_status}")
        if outcome.expected_err is not None and outcome.err != outcome.expected_err:
            print(f"{name}: standard error differs")
        if outcome.out == outcome.expected_out:
            continue
        changed = 0
        for kind, a, b, beyond, largest in compare(outcome.expected_out, outcome.out, rel):
            if kind is None:
                flagged += 1
                print(f"{name}: structural change")
                for line in a:
                    print(f"  - {line}")
                for line in b:
                    print(f"  + {line}")
                continue
            changed += 1
            worst[kind] = max(worst.get(kind, 0.0), largest)
            if beyond:
                flagged += 1
                print(f"{name}: [{kind}] beyond tolerance: "
                      + ", ".join(f"{x} -> {y} (rel {e:.2g})" for x, y, e in beyond))
                print(f"  - {a}\n  + {b}")
        if not quiet:
            print(f"{name}: {changed} changed lines")
        if write:
            with open(case[: -len(".cmd")] + ".out", "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(outcome.out)
    print("largest relative difference beyond printed rounding, per kind: "
          + (", ".join(f"{k} {v:.3g}" for k, v in sorted(worst.items())) or "none"))
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
