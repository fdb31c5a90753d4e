#!/usr/bin/env python3
"""Checks the floors of the source tree by its #include lines and declarations.

The floors, bottom up:
- the base library (zek/): ZEK_FLOORS; nothing in zek/ includes src/;
- the engine (src/common/): ENGINE_FLOORS, then app/ on everything; the
  newer analyses (src/experimental/) stand above the engine folders; the
  engine folders below app/ never include the console front end, and neither
  the engine nor the newer analyses include the graphical layer (zek/gui/,
  src/gui/).

A file may include headers of its own floor and of the floors below it.  Where
a floor must call upward (the data set owns the tree buffer and every derived
structure of the analyses, the tree code asks the criterion how trees are
rooted, ...), the call is declared in UPWARD_HEADER, src/common/data/
engine_calls.h, and nowhere else.  So:
- an include of a higher floor is a breach, except that UPWARD_HEADER may
  include the tree code's headers (the data set and the trees call each other);
- a header of an engine folder that declares a function defined only in
  folders above its own declares an upward call outside UPWARD_HEADER: a
  breach;
- a function UPWARD_HEADER declares must be defined somewhere in src/common;
- no function (name and parameter types) is declared in two headers of
  src/common, and no two headers of src/ and zek/ share a file name.

Breaches that are known and not yet removed are listed in known_breaches.txt
(one key a line, as printed before the colon and reason).  The check fails on
every breach not listed there and on every listed line that no longer matches
a breach, so the list only shrinks.

`check_layers.py ROOT` prints every failing line and exits 1 when there is one;
`check_layers.py --self-test` plants one breach across each floor boundary
(and one of each other kind) in a small tree of allowed files, checks that
each alone makes the check fail and that together exactly they are reported.
"""
import os
import re
import sys
import tempfile

# The base library, bottom up: the ground floor (memory, containers, ...);
# output, messages and files; threads and numerics on them; the command
# language; the console front end and the platform-neutral GUI layer, two
# front ends that never include each other (ZEK_APART); the platforms of the
# GUI layer, which the platform-neutral layer reaches only through its
# contract.
ZEK_FLOORS = [
    ("base",),
    ("io",),
    ("thread", "numeric"),
    ("cmd",),
    ("console", "gui"),
    ("gui/headless", "gui/macos", "gui/windows"),
]

# The engine, bottom up.  The data set comes first; trees are built on it;
# the parsimony and distance engines on trees; the model records (likelihood
# settings, models, rate categories) on the data; the likelihood engine on
# the models (and distances); the searches and the likelihood analyses on the
# engines; consensus and resampling on the searches; quartets, simulation and
# the descriptive output on those; import, export and external programs on
# everything below; the command table, the option declarations and start-up
# (app/) on everything.
ENGINE_FLOORS = [
    ("data",),
    ("trees",),
    ("parsimony", "distance"),
    ("models",),
    ("likelihood",),
    ("search", "ml_analyses"),
    ("consensus",),
    ("quartets", "simulation", "reports"),
    ("exchange",),
    ("app",),
]
ZEK_APART = {("console", "gui"), ("gui", "console")}
ZEK_FLOOR = {f: i for i, fs in enumerate(ZEK_FLOORS) for f in fs}
ENGINE_FLOOR = {f: i for i, fs in enumerate(ENGINE_FLOORS) for f in fs}

# The one header that declares the engine's upward calls, and what it may
# include of a higher floor.
UPWARD_HEADER = "src/common/data/engine_calls.h"
UPWARD_HEADER_INCLUDES = ("src/common/trees/",)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ENGINE_PATH = re.compile(r"src/common/([a-z_]+)/")
ZEK_PATH = re.compile(r"zek/([a-z_]+)(?:/([a-z_]+))?/")

# A function defined at file scope of a .cpp (its first line: no semicolon);
# a function declared at file scope of a header.
DEFINITION = re.compile(r"^(?!static\b|return\b|else\b|using\b|typedef\b)"
                        r"(?:[A-Za-z_][\w:<>,\*& ]*?[\s\*&])([A-Za-z_]\w*)\s*\([^;]*$")
DECLARATION = re.compile(r"^(?:extern\s+)?(?!return\b|using\b|typedef\b|static\b|inline\b|constexpr\b|"
                         r"struct\b|enum\b|class\b|template\b|friend\b)"
                         r"(?:[A-Za-z_][\w:<>,\*& ]*?[\s\*&])([A-Za-z_]\w*)\s*\(")


def zek_folder(rel):
    """The floor name of a file or include path under zek/, or None."""
    m = ZEK_PATH.match(rel)
    if m is None:
        return None
    if m.group(1) == "gui" and m.group(2) is not None and f"gui/{m.group(2)}" in ZEK_FLOOR:
        return f"gui/{m.group(2)}"
    return m.group(1) if m.group(1) in ZEK_FLOOR else None


def engine_folder(rel):
    m = ENGINE_PATH.match(rel)
    return m.group(1) if m is not None and m.group(1) in ENGINE_FLOOR else None


def include_breach(rel, include):
    """Why the include in file rel (a path from the root) breaks the floors, or
    None."""
    if rel.startswith("zek/"):
        if include.startswith("src/"):
            return "the base library stands without the program"
        here, there = zek_folder(rel), zek_folder(include)
        if here is not None and there is not None and ZEK_FLOOR[there] > ZEK_FLOOR[here]:
            return f"zek/{here}/ stands below zek/{there}/"
        if (here, there) in ZEK_APART:
            return f"zek/{here}/ and zek/{there}/ are front ends that stand apart"
        return None
    if rel.startswith(("src/common/", "src/experimental/")) and include.startswith(("zek/gui/", "src/gui/")):
        return "the engine never includes the graphical layer"
    if rel.startswith("src/experimental/"):
        if include.startswith("src/common/app/") or include.startswith("src/gui/"):
            return "the newer analyses stand below the program's commands and its GUI"
        return None
    here = engine_folder(rel)
    if here is None or here == "app":
        return None
    if include.startswith("zek/console/"):
        return "the engines reach the user through the front-end table"
    if include.startswith("src/experimental/"):
        return "the engines stand below the newer analyses"
    if include.startswith("src/gui/"):
        return "the engines stand below the program's GUI"
    there = engine_folder(include)
    if there is None or ENGINE_FLOOR[there] <= ENGINE_FLOOR[here]:
        return None
    if rel == UPWARD_HEADER and include.startswith(UPWARD_HEADER_INCLUDES):
        return None
    if there == "app":
        return "the engines stand below the program's commands and settings"
    return f"{here}/ stands below {there}/"


def source_files(root, top):
    for dirpath, dirs, files in os.walk(os.path.join(root, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".inc")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def read_lines(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def code_lines(lines):
    """(line number, text) of the lines outside block comments, at file scope
    of a file (not in an anonymous namespace)."""
    anonymous = False
    for no, line in enumerate(lines, 1):
        if line.startswith("namespace {"):
            anonymous = True
        elif line.startswith("} // namespace") or line.startswith("}  // namespace"):
            anonymous = False
        elif not anonymous and not line.startswith((" ", "\t", "#", "//", "}", "{", "/*", "*")):
            yield no, line


BUILTIN_WORDS = ("const", "char", "short", "int", "long", "float", "double", "bool", "signed", "unsigned")


def parameter_types(lines, no):
    """The parameter types of the declaration starting on line no (1-based):
    the text between its parentheses without names and default values."""
    text = ""
    for line in lines[no - 1:no + 9]:
        text += " " + line.split("//")[0]
        if ")" in text:
            break
    inner = text[text.index("(") + 1:]
    depth, out = 1, ""
    for ch in inner:
        depth += ch == "("
        depth -= ch == ")"
        if depth == 0:
            break
        out += ch
    types = []
    for param in filter(None, (p.strip() for p in out.split(","))):
        param = param.split("=")[0].strip()
        words = re.findall(r"[A-Za-z_][\w:<>]*|[\*&\[\]]+", param)
        if len(words) > 1 and re.match(r"[A-Za-z_]", words[-1]) and words[-1] not in BUILTIN_WORDS:
            words = words[:-1]
        types.append(" ".join(words))
    return "(" + ", ".join(t for t in types if t != "void") + ")"


def definitions(root):
    """Function name -> the engine folders whose .cpp files define it."""
    found = {}
    for rel in source_files(root, "src/common"):
        folder = engine_folder(rel)
        if folder is None or not rel.endswith(".cpp"):
            continue
        for _, line in code_lines(read_lines(root, rel)):
            m = DEFINITION.match(line)
            if m and "=" not in line.split("(")[0]:
                found.setdefault(m.group(1), set()).add(folder)
    return found


def breaches(root):
    """Every breach as (key, text): key "file: include" or "file: declares
    NAME" / "file: redeclares NAME" / "file: header name" for
    known_breaches.txt, text the line to print."""
    found = []
    for top in ("zek", "src"):
        for rel in source_files(root, top):
            for no, line in enumerate(read_lines(root, rel), 1):
                m = INCLUDE.match(line)
                if m is None:
                    continue
                why = include_breach(rel, m.group(1))
                if why is not None:
                    found.append((f"{rel}: {m.group(1)}", f"{rel}:{no}: includes {m.group(1)} ({why})"))

    defined = definitions(root)
    declared = {}
    for rel in source_files(root, "src/common"):
        folder = engine_folder(rel)
        if folder is None or not rel.endswith(".h"):
            continue
        lines = read_lines(root, rel)
        for no, line in code_lines(lines):
            m = DECLARATION.match(line)
            if m is None:
                continue
            name = m.group(1)
            signature = name + parameter_types(lines, no)
            declared.setdefault(signature, []).append((rel, no))
            owners = defined.get(name, set())
            if rel == UPWARD_HEADER:
                if not owners:
                    found.append((f"{rel}: declares {name}",
                                  f"{rel}:{no}: declares {name}, which no folder defines"))
                continue
            if folder == "app" or not owners or folder in owners:
                continue
            if all(ENGINE_FLOOR[o] > ENGINE_FLOOR[folder] for o in owners):
                found.append((f"{rel}: declares {name}",
                              f"{rel}:{no}: declares {name} of {'/, '.join(sorted(owners))}/ above it "
                              f"(upward calls are declared in {UPWARD_HEADER})"))
    for signature, places in sorted(declared.items()):
        headers = sorted({rel for rel, _ in places})
        for rel in headers[1:]:
            no = min(n for r, n in places if r == rel)
            name = signature.split("(")[0]
            found.append((f"{rel}: redeclares {name}",
                          f"{rel}:{no}: declares {signature} again (also in {headers[0]}): declare it once"))

    seen = {}
    for top in ("zek", "src"):
        for rel in source_files(root, top):
            if rel.endswith(".h"):
                seen.setdefault(os.path.basename(rel), []).append(rel)
    for name, paths in sorted(seen.items()):
        for rel in paths[1:]:
            found.append((f"{rel}: header name",
                          f"{rel}: a header named {name} exists already ({paths[0]}): name it after what it holds"))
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


def inc(path):
    return f'#include <vector>\n#include "{path}"\n'


# The allowed tree of the self-test: includes down and across, the upward
# header including the trees and declaring a call of search/, app/ on top,
# the newer analyses on the engine.
ALLOWED = {
    "zek/base/strings.h": "int baseLength(const char* s);\n",
    "zek/io/output.h": inc("zek/base/strings.h"),
    "zek/thread/thread_group.h": inc("zek/io/output.h"),
    "zek/numeric/matrices.h": inc("zek/io/output.h"),
    "zek/cmd/tokenizer.h": inc("zek/thread/thread_group.h"),
    "zek/console/console_io.h": inc("zek/cmd/tokenizer.h"),
    "zek/gui/drawing.h": inc("zek/thread/thread_group.h"),
    "zek/gui/macos/editor.h": inc("zek/gui/drawing.h"),
    UPWARD_HEADER: inc("src/common/trees/tree.h") + "int searchOwned(int x);\n",
    "src/common/data/data_info.cpp": inc(UPWARD_HEADER),
    "src/common/trees/tree.h": inc("src/common/data/data_info.h"),
    "src/common/trees/tree.cpp": inc(UPWARD_HEADER) + "int useSearch() {\n    return searchOwned(1);\n}\n",
    "src/common/parsimony/pars_data.h": inc("src/common/distance/distance_settings.h"),
    "src/common/distance/distance_settings.h": inc("src/common/parsimony/pars_data.h"),
    "src/common/models/model_list.h": inc("src/common/data/data_info.h"),
    "src/common/likelihood/ml_kernels.h": inc("src/common/models/model_list.h"),
    "src/common/ml_analyses/lscores.h": inc("src/common/search/hsearch.h"),
    "src/common/search/hsearch.h": inc("src/common/likelihood/ml_kernels.h"),
    "src/common/search/hsearch.cpp": "int searchOwned(int x) {\n    return x;\n}\n",
    "src/common/consensus/consensus_trees.h": inc("src/common/ml_analyses/lscores.h"),
    "src/common/reports/tree_description.h": inc("src/common/simulation/simulation_block.h"),
    "src/common/simulation/simulation_block.h": inc("src/common/consensus/consensus_trees.h"),
    "src/common/quartets/quartet_data.h": inc("src/common/reports/tree_description.h"),
    "src/common/exchange/external_run.h": inc("src/common/quartets/quartet_data.h"),
    "src/common/app/general_settings.h": inc("zek/console/console_io.h"),
    "src/gui/menus.h": inc("zek/gui/drawing.h") + inc("src/common/app/general_settings.h"),
    "src/common/app/startup.cpp": inc("src/experimental/quartet_analyses.h"),
    "src/experimental/quartet_analyses.h": inc("src/common/exchange/external_run.h"),
    # listed in the known breaches below: not reported
    "src/common/distance/kb.cpp": inc("src/common/search/hsearch.h"),
}
KNOWN = {"src/common/distance/kb.cpp: src/common/search/hsearch.h"}
# One breach across each floor boundary, and one of each other kind.
PLANTED = {
    "src/common/data/b0.cpp": inc("src/common/trees/tree.h"),
    "src/common/trees/b1.cpp": inc("src/common/parsimony/pars_data.h"),
    "src/common/distance/b2.cpp": inc("src/common/models/model_list.h"),
    "src/common/models/b3.cpp": inc("src/common/likelihood/ml_kernels.h"),
    "src/common/likelihood/b4.cpp": inc("src/common/ml_analyses/lscores.h"),
    "src/common/search/b5.cpp": inc("src/common/consensus/consensus_trees.h"),
    "src/common/consensus/b6.cpp": inc("src/common/reports/tree_description.h"),
    "src/common/quartets/b7.cpp": inc("src/common/exchange/external_run.h"),
    "src/common/exchange/b8.cpp": inc("src/common/app/general_settings.h"),
    "zek/base/b9.cpp": inc("zek/io/output.h"),
    "zek/io/b10.cpp": inc("zek/thread/thread_group.h"),
    "zek/numeric/b11.cpp": inc("zek/cmd/tokenizer.h"),
    "zek/cmd/b12.cpp": inc("zek/console/console_io.h"),
    "zek/gui/b13.cpp": inc("zek/gui/macos/editor.h"),
    "zek/io/b14.cpp": inc("zek/cmd/tokenizer.h"),
    "zek/io/b15.cpp": inc("src/common/app/startup.h"),
    "src/common/trees/b16.cpp": inc("zek/console/console_io.h"),
    "src/common/data/b17.cpp": inc("zek/gui/drawing.h"),
    "src/common/app/b22.cpp": inc("zek/gui/drawing.h"),
    "src/experimental/b23.cpp": inc("src/gui/menus.h"),
    "zek/console/b24.cpp": inc("zek/gui/drawing.h"),
    "zek/gui/b25.h": inc("zek/console/console_io.h"),
    "zek/io/b26.cpp": inc("zek/gui/drawing.h"),
    "src/common/search/b18.h": inc("src/experimental/quartet_analyses.h"),
    "src/experimental/b19.cpp": inc("src/common/app/general_settings.h"),
    # an upward call declared outside the upward header
    "src/common/trees/b20.h": "int searchOwned(int x);\n",
    # a call declared twice (once in the owner's header, once in the upward header)
    "src/common/search/b21.h": "int searchOwned(int value);\n",
    # a call the upward header declares that no folder defines
    UPWARD_HEADER: inc("src/common/trees/tree.h") + "int searchOwned(int x);\nint goneAway();\n",
    # a second header of the same name
    "src/common/likelihood/strings.h": "int likelihoodOwned();\n",
}


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(f"// {rel}\n{text}")


def reported_files(failures):
    return {line.split(":")[0] for line in failures}


def self_test():
    missed = []
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, ALLOWED)
        failures = check(root, KNOWN)
        if failures:
            missed.append(f"the allowed tree fails: {failures}")
    # Each planted breach alone makes the check fail, naming its file.
    for rel, text in PLANTED.items():
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, ALLOWED)
            write_tree(root, {rel: text})
            failures = check(root, KNOWN)
            if reported_files(failures) != {rel}:
                missed.append(f"planted in {rel}: reported {failures}")
    # All of them together: exactly they are reported, and a known-breach
    # line that no longer matches.
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, ALLOWED)
        write_tree(root, PLANTED)
        failures = check(root, KNOWN | {"src/common/trees/gone.cpp: src/common/search/hsearch.h"})
        expected = set(PLANTED) | {"src/common/trees/gone.cpp"}
        if reported_files(failures) != expected:
            missed.append(f"together: missed {sorted(expected - reported_files(failures))}, "
                          f"wrongly reported {sorted(reported_files(failures) - expected)}")
    for line in missed:
        print(line)
    print(f"{len(PLANTED)} planted breaches: " + ("all caught" if not missed else "NOT all caught"))
    return 1 if missed else 0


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
