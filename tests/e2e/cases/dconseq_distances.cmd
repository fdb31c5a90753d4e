[ DConSeq on five taxa: the consensus is ACGTACGA.  Character 1 is ordered
  (counted as unordered here) and character 8 weighs 2: the totals are
  alpha 2, beta 0, gamma 2, delta 3 (its gap at 7 counts as missing),
  epsilon 3.  Then by the halves with the subset list, by thirds with the
  first subset excluded. ]
#nexus
begin data;
dimensions ntax=5 nchar=8;
format datatype=dna missing=? gap=-;
matrix
alpha   ACGTACGT
beta    ACGTACGA
gamma   ACGAACTA
delta   TTGAAC-A
epsilon A?{CG}TAGGT
;
end;
begin sets;
charpartition halves = h1:1-4, h2:5-8;
charpartition thirds = a:1-3, b:4-6, c:7-8;
end;
begin assumptions;
typeset * ord = ord: 1;
wtset * w = 2: 8;
end;
dconseq;
dconseq partition=halves showsubsets;
exclude 1-3;
dconseq partition=thirds;
quit;
