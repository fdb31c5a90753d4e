set warntree=no;
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
begin characters; dimensions nchar=4; format datatype=dna gap=-; matrix
A ----
B ----
C ----
D ----
E ----
;
end;
!printf '#NEXUS\nbegin trees;\n tree f1 = [&U] ((A,D),B,(C,E));\n tree f2 = [&U] ((A,E),B,(C,D));\nend;\n' > two.tre
!printf '#NEXUS\nbegin trees;\n tree f1 = [&U] ((A,D),B,(C,Q));\nend;\n' > bad.tre
!printf '#NEXUS\nbegin trees;\n translate 1 A, 2 B, 3 C, 2 D, 5 E;\n tree t = [&U] ((1,2),3,(4,5));\nend;\n' > dupkey.tre
!printf '#NEXUS\nbegin trees;\n translate a A, b B, c C, d D, A E;\n tree t = [&U] ((a,b),c,(d,A));\nend;\n' > dupcase.tre
[A failed NJ or UPGMA (no distance can be computed) leaves the trees in memory.]
begin trees; tree best1 = [&U] ((A,B),C,(D,E)); tree best2 = [&U] ((A,C),B,(D,E)); end;
nj;
upgma;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
[The names of the trees in memory stay, after a read in every keeping mode and after a failed one.]
gettrees file=two.tre mode=7;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
begin trees; tree best1 = [&U] ((A,B),C,(D,E)); tree best2 = [&U] ((A,C),B,(D,E)); end;
gettrees file=two.tre mode=5;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
begin trees; tree best1 = [&U] ((A,B),C,(D,E)); tree best2 = [&U] ((A,C),B,(D,E)); end;
gettrees file=two.tre mode=4;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
begin trees; tree best1 = [&U] ((A,B),C,(D,E)); tree best2 = [&U] ((A,C),B,(D,E)); end;
gettrees file=bad.tre mode=7;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
[Under a tree filter GetTrees deletes the hidden trees when the user agrees, and the filter ends.]
begin trees; tree best1 = [&U] ((A,B),C,(D,E)); tree best2 = [&U] ((A,C),B,(D,E)); end;
filter numLE=1;
gettrees file=two.tre mode=7;
treeinfo;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
[A key given twice in a TRANSLATE command (in any case) is refused; the trees in memory stay.]
gettrees file=dupkey.tre mode=3;
gettrees file=dupcase.tre mode=3;
savetrees file=m.tre format=altnexus replace;
!grep "^tree " m.tre
quit;
