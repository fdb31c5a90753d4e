begin taxa; dimensions ntax=6; taxlabels A B C D O1 O2; end;
begin trees; tree t = [&U] (A:1,B:2,((C:1,D:1):1,(O1:1,O2:3):2):0.5); end;
savetrees file=r.tre format=nexus root brlens=user replace; !grep "tree " r.tre
outgroup O1 O2;
set outroot=polytomy; savetrees file=r.tre root replace; !grep "tree " r.tre
set outroot=monophyletic; savetrees file=r.tre root replace; !grep "tree " r.tre
set outroot=paraphyletic; savetrees file=r.tre root replace; !grep "tree " r.tre
outgroup O1 /only;
set forcepolytomy=yes; savetrees file=r.tre root replace; !grep "tree " r.tre
set forcepolytomy=no outroot=polytomy; savetrees file=r.tre root replace; !grep "tree " r.tre
outgroup A O1;
roottrees;
roottrees;
savetrees file=r.tre root=no replace; !grep "tree " r.tre
deroottrees;
deroottrees;
deroottrees now;
savetrees file=r.tre replace; !grep "tree " r.tre
set rootmethod=midpoint; roottrees;
savetrees file=r.tre brlens=user replace; !grep "tree " r.tre
set rootmethod=outgroup;
usertree r ((A,B),(C,D));
matrixrep file=mr.nex replace; !cat mr.nex
usertree unrooted (A,B,(C,D),O1);
matrixrep file=mr.nex replace; !cat mr.nex
begin trees; tree x = [&U] (A,B,(C,D),O1,O2); tree y = [&U] ((A,C),B,(D,O1),O2); tree z = [&U] (A,B,C); end;
treewts 2 1/2;
treewts show;
treewts 1 2 3 4;
treewts s;
treewts 1 -2 1;
treewts 1/0 1 1;
treewts;
treewts 1 2 3;
treewts show;
matrixrep file=mr.nex replace; !cat mr.nex
set storetreewts=no;
treewts show;
set storetreewts=yes;
begin trees; tree t = [&U] [&W 2] (A:1,B:2,(C:1,(D:1,(O1:1,O2:3):1):1)); end;
savetrees file=r.tre format=newick brlens=user replace; !cat r.tre
set storebrlens=no;
savetrees file=r.tre format=newick brlens=user replace;
set storebrlens=yes;
quit;
