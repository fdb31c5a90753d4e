#!/usr/bin/env python3
"""Writes a copy of a PHYLIP alignment in which every 53rd cell (counted row
by row) becomes an ambiguity code holding its state, so that the SVD score
check also covers ambiguity spreading.  Usage: make_ambig_alignment.py IN OUT"""
import sys

CODES = {"A": "RMWD", "C": "YMSB", "G": "RKSV", "T": "YKWH"}

lines = open(sys.argv[1]).read().split("\n")
head, rows = lines[0], [l for l in lines[1:] if l.strip()]
out, cell = [head], 0
for row in rows:
    name, seq = row.split()
    seq = list(seq)
    for j, ch in enumerate(seq):
        if cell % 53 == 0 and ch in CODES:
            seq[j] = CODES[ch][(cell // 53) % 4]
        cell += 1
    out.append(name.ljust(11) + "".join(seq))
open(sys.argv[2], "w").write("\n".join(out) + "\n")
