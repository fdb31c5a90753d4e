#!/usr/bin/env python3
"""Checks the floors of the source tree by its #include lines.

Each rule names the folder whose files it checks and the include paths those
files must not use.  `check_layers.py ROOT` prints every include that breaks a
rule and exits 1 when there is one; `check_layers.py --self-test` writes a small
tree with one breach per rule (and allowed includes beside them) and checks
that exactly the breaches are reported.
"""
import os
import re
import sys
import tempfile

# The folders built on the data set.  trees/ is not among them for the data
# set's rule: the data set owns the tree buffer and deleting taxa prunes the
# trees in memory, so data/ and trees/ call each other by design.
ENGINES = ("parsimony", "search", "distance", "likelihood", "models", "consensus", "quartets",
           "simulation", "exchange")

# (folder checked, forbidden include prefixes, why)
RULES = [
    ("zek/", ("src/",), "the base library stands without the program"),
    ("zek/base/", ("zek/io/", "zek/thread/", "zek/numeric/", "zek/cmd/", "zek/console/"),
     "the ground floor includes nothing above it"),
    ("zek/io/", ("zek/console/",), "io reaches the console through the front-end table"),
    ("zek/cmd/", ("zek/console/",), "cmd reaches the console through the front-end table"),
    ("src/common/data/", ("src/common/app/", "src/experimental/", "zek/console/") + tuple(f"src/common/{e}/" for e in ENGINES),
     "the data set declares what it calls upward in data/engine_calls.h"),
] + [(f"src/common/{e}/", ("zek/console/",), "the engines ask the user through the front-end table")
     for e in ("trees",) + ENGINES]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def breaches(root):
    found = []
    for folder, forbidden, why in RULES:
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1).startswith(forbidden):
                            rel = os.path.relpath(path, root)
                            found.append(f"{rel}:{lineno}: includes {m.group(1)} ({why})")
    return found


def self_test():
    cases = {
        # path: (include, breach expected)
        "zek/io/a.cpp": ("src/common/app/startup.h", True),
        "zek/io/b.cpp": ("zek/base/memory.h", False),
        "zek/base/c.cpp": ("zek/io/output.h", True),
        "zek/base/d.h": ("zek/base/strings.h", False),
        "zek/io/e.cpp": ("zek/console/console_io.h", True),
        "zek/cmd/f.cpp": ("zek/console/console_prompts.h", True),
        "zek/cmd/g.cpp": ("zek/io/output.h", False),
        "src/common/data/h.cpp": ("src/common/app/general_settings.h", True),
        "src/common/data/m.cpp": ("zek/console/console_io.h", True),
        "src/common/data/i.cpp": ("src/common/parsimony/pars_data.h", True),
        "src/common/data/n.h": ("src/common/trees/tree_buffer.h", False),
        "src/common/data/j.cpp": ("src/common/data/engine_calls.h", False),
        "src/common/data/k.h": ("src/experimental/quartet_analyses.h", True),
        "src/common/trees/l.cpp": ("src/common/data/data_info.h", False),
        "src/common/trees/o.cpp": ("zek/console/console_io.h", True),
        "src/common/app/p.cpp": ("zek/console/console_io.h", False),
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, (inc, _) in cases.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(f'// {rel}\n#include <vector>\n#include "{inc}"\n')
        reported = {line.split(":")[0] for line in breaches(root)}
    expected = {rel for rel, (_, bad) in cases.items() if bad}
    if reported != expected:
        print("missed:", sorted(expected - reported), "wrongly reported:", sorted(reported - expected))
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    found = breaches(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
