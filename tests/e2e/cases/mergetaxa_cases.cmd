set warnreset=no;
[T1 and T2 agree, T2 and T3 agree, T1 and T3 conflict at character 3.  T4 is scored only where
T1 is missing, so it conflicts with nobody.  Character 6 has weight 0: its conflict does not count.]
begin data; dimensions ntax=5 nchar=6; format datatype=dna missing=?; matrix
T1 ACA???
T2 ACR??A
T3 ACG??C
T4 ???TTT
Other_taxon_with_a_long_name GGGGGG
; end;
wts 0:6;
mergetaxa choose=first;
tstatus;
restore all;
mergetaxa choose=mostComplete seed=5;
tstatus;
restore all;
[Similarity mode: pairs at or above the threshold merge, down to minKeep taxa.]
begin data; dimensions ntax=4 nchar=10; format datatype=dna; matrix
a AAAAAAAAAA
b AAAAAAAAAC
c CCCCCCCCCC
d CCCCCCCCCA
; end;
mergetaxa choose=first simThreshold=0.9 minKeep=3;
tstatus;
restore all;
mergetaxa choose=first simThreshold=0.9 minKeep=2;
