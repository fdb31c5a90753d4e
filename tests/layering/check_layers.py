#!/usr/bin/env python3
"""Checks the floors of the source tree by its #include lines.

Two kinds of rule:
- RULES name a folder whose files must not use some include paths (the base
  library stands without the program, the engines ask the user only through
  the front-end table, ...);
- FLOORS order the engine folders of src/common/ bottom up.  A file may include
  headers of its own floor and the floors below it; an include of a higher
  floor, of src/common/app/ or of src/experimental/ is a breach.

Breaches that are known and not yet removed are listed in known_breaches.txt
(one "file: include" a line).  The check fails on every breach not listed there
and on every listed line that no longer matches a breach, so the list only
shrinks.

`check_layers.py ROOT` prints every failing line and exits 1 when there is one;
`check_layers.py --self-test` writes a small tree with one breach of each kind
(and allowed includes beside them) and checks that exactly the breaches are
reported.
"""
import os
import re
import sys
import tempfile

# The engine floors, bottom up.  The data set comes first; trees are built on
# it; the scoring engines on trees; the searches on the engines; the analyses
# that take searched or scored trees (consensus, quartets, descriptive output
# and simulation, import and export) on the searches; the command table, the
# option declarations and start-up (app/) on everything.
FLOORS = [
    ("data",),
    ("trees",),
    ("parsimony", "distance", "likelihood", "models"),
    ("search", "ml_analyses"),
    ("consensus", "quartets", "simulation", "reports", "exchange"),
    ("app",),
]
FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

# Upward calls the design makes: the data set owns the tree buffer and
# deleting taxa prunes the trees in memory, so data/ reads the trees' headers
# (what else it calls upward it declares in data/engine_calls.h).
ALLOWED_UP = {("data", "trees")}

# (folder checked, forbidden include prefixes, why)
RULES = [
    ("zek/", ("src/",), "the base library stands without the program"),
    ("zek/base/", ("zek/io/", "zek/thread/", "zek/numeric/", "zek/cmd/", "zek/console/"),
     "the ground floor includes nothing above it"),
    ("zek/io/", ("zek/console/",), "io reaches the console through the front-end table"),
    ("zek/cmd/", ("zek/console/",), "cmd reaches the console through the front-end table"),
] + [(f"src/common/{e}/", ("zek/console/",), "the engines ask the user through the front-end table")
     for level in FLOORS[:-1] for e in level
] + [(f"zek/{f}/", ("zek/gui/",), "the floors below the graphical layer stand without it")
     for f in ("base", "io", "thread", "cmd", "numeric", "console")
] + [(f"src/{f}/", ("zek/gui/", "src/gui/"), "the engine never includes the graphical layer")
     for f in ("common", "experimental")
] + [
    # "/*": only the files directly in the folder.
    ("zek/gui/*", ("zek/gui/headless/", "zek/gui/windows/", "zek/gui/macos/"),
     "the platform-neutral layer reaches a platform only through the contract"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ENGINE_PATH = re.compile(r"src/common/([a-z_]+)/")


def floor_breach(folder, include):
    """Why an include from src/common/<folder>/ breaks the floors, or None."""
    if include.startswith("src/experimental/"):
        return "the engines stand below the newer analyses"
    m = ENGINE_PATH.match(include)
    if m is None or m.group(1) not in FLOOR_OF or m.group(1) == folder:
        return None
    target = m.group(1)
    if FLOOR_OF[target] <= FLOOR_OF[folder] or (folder, target) in ALLOWED_UP:
        return None
    if target == "app":
        return "the engines stand below the program's commands and settings"
    return f"{folder}/ stands below {target}/"


def source_files(root, folder):
    flat = folder.endswith("/*")
    top = os.path.join(root, folder[:-1] if flat else folder)
    for dirpath, dirs, files in os.walk(top):
        if flat:
            dirs[:] = []
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for lineno, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield lineno, m.group(1)


def breaches(root):
    """Every breach as ("file: include", "file:line: includes X (why)")."""
    found = []
    for folder, forbidden, why in RULES:
        for path in source_files(root, folder):
            rel = os.path.relpath(path, root)
            for lineno, inc in includes(path):
                if inc.startswith(forbidden):
                    found.append((f"{rel}: {inc}", f"{rel}:{lineno}: includes {inc} ({why})"))
    for level in FLOORS[:-1]:
        for folder in level:
            for path in source_files(root, f"src/common/{folder}/"):
                rel = os.path.relpath(path, root)
                for lineno, inc in includes(path):
                    why = floor_breach(folder, inc)
                    if why is not None:
                        found.append((f"{rel}: {inc}", f"{rel}:{lineno}: includes {inc} ({why})"))
    return found


def read_known(path):
    known = set()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    known.add(line)
    return known


def check(root, known):
    """The failing lines: unlisted breaches and listed lines that match none."""
    found = breaches(root)
    keys = {key for key, _ in found}
    failures = [text for key, text in found if key not in known]
    failures += [f"{line}: listed in known_breaches.txt but no longer found (remove the line)"
                 for line in sorted(known - keys)]
    return failures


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
        "src/common/trees/q.cpp": ("src/common/search/hsearch.h", True),
        "src/common/trees/r.cpp": ("src/common/trees/tree_scores.h", True),
        "src/common/search/s.cpp": ("src/common/app/factory_settings.h", True),
        "src/common/search/t.cpp": ("src/common/parsimony/pars_data.h", False),
        "src/common/search/u.cpp": ("src/common/reports/tree_description.h", True),
        "src/common/parsimony/v.cpp": ("src/common/distance/distance_settings.h", False),
        "src/common/parsimony/w.cpp": ("src/common/search/search_settings.h", True),
        "src/common/simulation/x.cpp": ("src/common/search/criteria.h", False),
        "src/common/exchange/y.cpp": ("src/common/app/general_settings.h", True),
        "src/common/app/p.cpp": ("zek/console/console_io.h", False),
        "src/common/app/z.cpp": ("src/common/search/hsearch.h", False),
        "zek/io/ga.cpp": ("zek/gui/dialogs.h", True),
        "src/common/trees/gb.cpp": ("zek/gui/dialogs.h", True),
        "src/experimental/gc.cpp": ("src/gui/menus.h", True),
        "zek/gui/gd.cpp": ("zek/gui/headless/headless.h", True),
        "zek/gui/ge.cpp": ("zek/gui/platform_app.h", False),
        "zek/gui/headless/gf.cpp": ("zek/gui/headless/headless.h", False),
        "src/gui/gg.cpp": ("zek/gui/dialogs.h", False),
        # listed in the known breaches below: not reported
        "src/common/distance/kb.cpp": ("src/common/search/hsearch.h", False),
    }
    known = {"src/common/distance/kb.cpp: src/common/search/hsearch.h",
             "src/common/trees/gone.cpp: src/common/search/hsearch.h"}
    with tempfile.TemporaryDirectory() as root:
        for rel, (inc, _) in cases.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(f'// {rel}\n#include <vector>\n#include "{inc}"\n')
        failures = check(root, known)
    reported = {line.split(":")[0] for line in failures}
    expected = {rel for rel, (_, bad) in cases.items() if bad} | {"src/common/trees/gone.cpp"}
    if reported != expected:
        print("missed:", sorted(expected - reported), "wrongly reported:", sorted(reported - expected))
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    failures = check(sys.argv[1], read_known(os.path.join(here, "known_breaches.txt")))
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
