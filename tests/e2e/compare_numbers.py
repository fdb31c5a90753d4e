#!/usr/bin/env python3
"""Reruns end-to-end cases and compares, number by number, the output with
the expected output: for a change that moves the last digits of results (a
new kernel, another precision) this tells which lines moved by more than the
tolerance of their kind and need a look before the expected outputs are
rewritten.

  compare_numbers.py VORN CASE.cmd... [--cpu-features=LIST] [--storage=full]
                     [--rel=KIND:TOL ...] [--write] [--quiet]
  compare_numbers.py --self-test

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

numeric_mismatches is the stricter check of run_case.py --numbers: lines
are not paired by their skeleton but taken in order, and everything but the
numbers must be equal byte for byte.
"""
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_case import run_case  # noqa: E402

NUMBER = re.compile(r"(?<![\w.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?(?![\w])")
REL_TOL = {"lnL": 1e-6, "pct": 1e-3, "est": 1e-3, "other": 1e-3, "flat": 1e-3}


def kind_of(line, flat=None):
    """The kind of a line's numbers; "flat" when the regular expression
    flat (a case's estimates on flat optima) finds the line."""
    if flat is not None and flat.search(line):
        return "flat"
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


def compare_line(old, new, rel, flat=None):
    """The kind of the line, its numbers beyond tolerance (old, new, relative
    difference beyond printed rounding) and the largest such difference."""
    beyond = []
    largest = 0.0
    kind = kind_of(old, flat)
    numbers = list(zip(NUMBER.findall(old), NUMBER.findall(new)))
    # A line of -lnL may also hold differences of its scores (a likelihood
    # ratio), which carry the rounding of the scores they come from: there
    # the tolerance is relative to the largest number of the line.
    floor = max((abs(float(v)) for pair in numbers for v in pair), default=0.0) if kind == "lnL" else 0.0
    for a, b in numbers:
        x, y = float(a), float(b)
        if is_integer(a) and is_integer(b):
            if x != y:
                beyond.append((a, b, float("inf")))
            continue
        # What the printed rounding of the two cannot explain.
        difference = max(0.0, abs(x - y) - half_ulp(a) - half_ulp(b)) / max(abs(x), abs(y), floor, 1e-300)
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


def numeric_mismatches(expected, got, rel=None, flat=None):
    """The differences between two texts that are not allowed when only
    their numbers may move: every byte outside the numbers must be equal,
    line for line, and each number must agree with its partner within the
    tolerance of its line's kind (integers exactly; flat, a compiled
    regular expression, picks the lines of kind "flat").  Returns one
    message per offending line (none when the texts pass)."""
    rel = rel or REL_TOL
    old, new = expected.splitlines(), got.splitlines()
    found = []
    if len(old) != len(new):
        found.append(f"{len(old)} lines expected, {len(new)} got")
    for number, (a, b) in enumerate(zip(old, new), 1):
        if a == b:
            continue
        if NUMBER.sub("#", a) != NUMBER.sub("#", b) or len(NUMBER.findall(a)) != len(NUMBER.findall(b)):
            found.append(f"line {number}: text differs\n  - {a}\n  + {b}")
            continue
        kind, beyond, _ = compare_line(a, b, rel, flat)
        if beyond:
            found.append(f"line {number}: [{kind}] beyond tolerance: "
                         + ", ".join(f"{x} -> {y} (rel {e:.2g})" for x, y, e in beyond)
                         + f"\n  - {a}\n  + {b}")
    return found


def self_test():
    """numeric_mismatches on a table of small texts: which changes pass."""
    row = "   1    11    21    -lnL   6013.7127   5984.5427   29.1699   0.00000"
    cases = [
        # (what, expected, got, passes)
        ("same text", row, row, True),
        ("scores in their last digits, the ratio with them", row,
         row.replace("6013.7127", "6013.7132").replace("29.1699", "29.1705"), True),
        ("a score beyond 1e-6", row, row.replace("6013.7127", "6013.7327"), False),
        ("an estimate within 1e-3", "  Shape = 0.797480", "  Shape = 0.797700", True),
        ("an estimate beyond 1e-3", "  Shape = 0.797480", "  Shape = 0.799480", False),
        ("a branch length beyond 1e-3", "  3   0.01234", "  3   0.01240", False),
        ("an integer", "Number of trees = 12", "Number of trees = 13", False),
        ("a word", "Tree 1 kept", "Tree 1 lost", False),
        ("a blank", "x = 1.000", "x =  1.000", False),
        ("a missing line", "a 1\nb 2", "a 1", False),
        ("an added number", "a 1.5", "a 1.5 2.5", False),
    ]
    # A case's estimates on flat optima (the lines its expression finds)
    # take the case's tolerance; every other line keeps its own.
    flat = (dict(REL_TOL, flat=0.05), re.compile(r"^ +(AC|CT) +[0-9.]+$"))
    cases += [
        ("a rate on a flat optimum within the case's tolerance", "  AC       3.52161", "  AC       3.61198",
         True, *flat),
        ("a rate beyond the case's tolerance", "  AC       3.52161", "  AC       3.72161", False, *flat),
        ("a branch length in the same case", "  3   0.01234", "  3   0.01240", False, *flat),
        ("a score in the same case", row, row.replace("6013.7127", "6013.7327"), False, *flat),
    ]
    failed = 0
    for what, expected, got, passes, *rel in cases:
        if (not numeric_mismatches(expected, got, *rel)) != passes:
            failed += 1
            print(f"self-test: {what}: expected it to {'pass' if passes else 'be flagged'}")
    print(f"self-test: {len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main():
    args = sys.argv[1:]
    if args == ["--self-test"]:
        return self_test()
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
