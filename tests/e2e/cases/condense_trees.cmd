set warntree=no warnreset=no;
begin data; dimensions ntax=5 nchar=8; format datatype=dna; matrix
A AAAAAAAA
B AAAAAAAT
C CCCCCCCC
D CCCCCCCC
E CCCCCCCG
; end;
[Three trees: the second differs from the first only in where C and D join, which no character
supports; the third is the first again.]
begin trees; tree one = [&U] ((A,B),(C,(D,E))); tree two = [&U] ((A,B),(D,(C,E))); tree three = [&U] ((A,B),((D,E),C)); end;
condense collapse=no delDupes=no;
condense collapse=no delDupes=yes;
savetrees file=~/nocollapse.tre format=newick brlens=no replace; !cat ~/nocollapse.tre
begin trees; tree one = [&U] ((A,B),(C,(D,E))); tree two = [&U] ((A,B),(D,(C,E))); tree three = [&U] ((A,B),((D,E),C)); end;
condense collapse=maxBrlen delDupes=yes;
savetrees file=~/collapsed.tre format=newick brlens=no replace; !cat ~/collapsed.tre
[Collapsing without deleting duplicates keeps every tree.]
begin trees; tree one = [&U] ((A,B),(C,(D,E))); tree two = [&U] ((A,B),(D,(C,E))); end;
condense collapse=ambEqual delDupes=no;
savetrees file=~/amb.tre format=newick brlens=no replace; !cat ~/amb.tre
condense collapse=minBrlen delDupes=yes;
[Under distance and likelihood a branch is collapsed when the length the criterion fits to it is
zero (least squares with lengths kept nonnegative) or the smallest likelihood length: the branch
between C and D, E goes, the others stay.]
set criterion=distance;
dset negbrlen=prohibit;
begin trees; tree one = [&U] ((A,B),(C,(D,E))); tree two = [&U] ((A,B),(D,(C,E))); end;
condense;
savetrees file=~/distance.tre format=newick brlens=no replace; !cat ~/distance.tre
set criterion=likelihood;
lset nst=1 basefreq=equal rates=equal;
begin trees; tree one = [&U] ((A,B),(C,(D,E))); tree two = [&U] ((A,B),(D,(C,E))); end;
condense;
savetrees file=~/likelihood.tre format=newick brlens=no replace; !cat ~/likelihood.tre
set criterion=parsimony;
[A tree filter makes the command refuse, touching no tree.]
begin trees; tree one = [&U] ((A,B),(C,(D,E))); tree two = [&U] ((A,C),(B,(D,E))); tree three = [&U] ((A,B),(C,(D,E))); end;
filter maxScore=10;
condense;
filter off;
condense collapse=no delDupes=yes;
