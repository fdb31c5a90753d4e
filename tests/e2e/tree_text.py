"""Trees as the program prints and writes them, turned into sets of groups.

- `diagrams(text)`: every tree diagram of a run's output (the text drawings
  of ShowTrees, of a search's or a consensus's tree), each as a nested list of
  tip labels, in the order printed, with the line that came before it;
- `newick(text)`: the trees of a Newick or NEXUS tree file (a translate table
  is applied), as nested lists of labels;
- `clusters(tree)`, `splits(tree, taxa)`: the tip sets below the internal
  nodes (rooted), or the bipartitions each given as its side without the
  first of `taxa` (unrooted); trivial ones are left out.

Support values written on a branch of a diagram and a taxon number printed
after a label ("FR(1)") are ignored.
"""
import re

_BRANCH = set("-0123456789.")


def _at(grid, r, c):
    if r < 0 or r >= len(grid) or c < 0 or c >= len(grid[r]):
        return " "
    return grid[r][c]


def _label(text):
    return re.sub(r"\(\d+\)$", "", text.strip())


def _node(grid, r, c):
    """The subtree of the fork drawn in column c that row r passes through."""
    top = r
    while _at(grid, top, c) != "/":
        top -= 1
        if top < 0 or _at(grid, top, c) not in "|+/":
            raise ValueError(f"no top of the fork at row {r}, column {c}")
    bottom = r
    while _at(grid, bottom, c) != "\\":
        bottom += 1
        if bottom >= len(grid) or _at(grid, bottom, c) not in "|+\\":
            raise ValueError(f"no bottom of the fork at row {r}, column {c}")
    children = []
    for row in range(top, bottom + 1):
        glyph, after = _at(grid, row, c), _at(grid, row, c + 1)
        if glyph not in "/\\+|":
            continue
        if after in _BRANCH or after == "+":
            children.append(_branch(grid, row, c + 1))
        elif after == " " and glyph != "|":
            # A branch of length 0 to a tip: the label follows the fork.
            rest = grid[row][c + 1:].strip()
            if rest and rest[0] not in "|/\\+":
                children.append(_label(rest))
    return children


def _branch(grid, r, c):
    while _at(grid, r, c) in _BRANCH:
        c += 1
    if _at(grid, r, c) == "+":
        return _node(grid, r, c)
    return _label(grid[r][c:])


def diagrams(text):
    """[(heading, tree)] for every diagram of text: a block of lines between
    blank lines in which a line begins with the fork at the root ("/-") or
    with the branch below the root ("---+").  The heading is the first line
    of the paragraph before the block."""
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        if re.match(r"/[- +]|-+\+", lines[i]):
            start = i
            while start > 0 and lines[start - 1].strip():
                start -= 1
            end = i
            while end < len(lines) and lines[end].strip():
                end += 1
            grid = lines[start:end]
            k = start - 1
            while k >= 0 and not lines[k].strip():
                k -= 1
            while k > 0 and lines[k - 1].strip():
                k -= 1
            heading = lines[k] if k >= 0 else ""
            row = next(r for r in range(len(grid)) if re.match(r"/[- +]|-+\+", grid[r]))
            tree = _node(grid, row, 0) if grid[row][0] == "/" else _branch(grid, row, 0)
            found.append((heading, tree))
            i = end
        else:
            i += 1
    return found


def _tokens(text):
    return re.findall(r"'(?:[^']|'')*'|[(),:;]|[^(),:;\s]+", text)


def _parse_newick(tokens, pos):
    if tokens[pos] == "(":
        children = []
        pos += 1
        while True:
            child, pos = _parse_newick(tokens, pos)
            children.append(child)
            if tokens[pos] == ",":
                pos += 1
                continue
            if tokens[pos] == ")":
                pos += 1
                break
            raise ValueError(f"unexpected {tokens[pos]!r}")
        node = children
    else:
        name = tokens[pos]
        node = name[1:-1].replace("''", "'") if name.startswith("'") else name
        pos += 1
    # A label of an internal node, then a length.
    if pos < len(tokens) and tokens[pos] not in "(),:;" and isinstance(node, list):
        pos += 1
    if pos < len(tokens) and tokens[pos] == ":":
        pos += 2
    return node, pos


def newick(text):
    """The trees of a tree file: [(name or None, rooted or None, tree)]."""
    text = re.sub(r"\[(?!&[RrUu]\])[^\]]*\]", "", text)
    trees = []
    translate = {}
    m = re.search(r"translate\s+(.*?);", text, re.S | re.I)
    if m:
        for entry in m.group(1).split(","):
            key, value = entry.split(None, 1)
            value = value.strip()
            translate[key] = value[1:-1].replace("''", "'") if value.startswith("'") else value
    if re.search(r"begin\s+trees", text, re.I):
        for m in re.finditer(r"^\s*u?tree\s+(\S+)\s*=\s*(\[&[RrUu]\])?\s*([^;]*;)", text, re.M | re.I):
            rooted = None if m.group(2) is None else m.group(2)[2].upper() == "R"
            tree, _ = _parse_newick(_tokens(m.group(3)), 0)
            trees.append((m.group(1), rooted, _translate(tree, translate)))
    else:
        for part in text.split(";"):
            if part.strip():
                tree, _ = _parse_newick(_tokens(part + ";"), 0)
                trees.append((None, None, tree))
    return trees


def _translate(tree, table):
    if isinstance(tree, list):
        return [_translate(t, table) for t in tree]
    return table.get(tree, tree)


def tips(tree):
    if isinstance(tree, list):
        return [x for t in tree for x in tips(t)]
    return [tree]


def clusters(tree):
    out = set()

    def walk(t):
        if not isinstance(t, list):
            return frozenset([t])
        below = frozenset().union(*(walk(c) for c in t))
        out.add(below)
        return below

    whole = walk(tree)
    return {c for c in out if 1 < len(c) < len(whole)}


def splits(tree, taxa=None):
    all_tips = frozenset(tips(tree)) if taxa is None else frozenset(taxa)
    first = min(all_tips)
    out = set()
    for c in clusters(tree):
        side = c if first not in c else all_tips - c
        if 1 < len(side) < len(all_tips) - 1:
            out.add(side)
    return out
