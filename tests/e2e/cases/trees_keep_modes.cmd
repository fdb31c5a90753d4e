begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
!printf '#NEXUS\nbegin trees;\n tree b = [&U] ((A,C),B,(D,E));\n tree c = [&U] ((A,D),B,(C,E));\nend;\n' > bc.tre
!printf '#NEXUS\nbegin trees;\n tree b = [&U] ((A,C),B,(D,E));\n tree bad = [&U] ((A,D),B,(C,Q));\nend;\n' > bad.tre
!printf '#NEXUS\nbegin trees;\n tree bad = [&U] ((A,D),B,(C,E);\nend;\n' > badfirst.tre
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bc.tre mode=7 dupTrees=eliminate;
savetrees file=m.nwk format=newick replace; !cat m.nwk
set warntree=no;
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bc.tre mode=7 dupTrees=keep; savetrees file=m.nwk format=newick replace; !cat m.nwk
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bc.tre mode=1; savetrees file=m.nwk format=newick replace; !cat m.nwk
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bc.tre mode=2; savetrees file=m.tre format=altnexus replace; !grep "tree " m.tre
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bc.tre mode=4; savetrees file=m.nwk format=newick replace; !cat m.nwk
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bc.tre mode=5; savetrees file=m.nwk format=newick replace; !cat m.nwk
begin trees; tree a = [&U] [&W 3] ((A,B),C,(D,E)); tree b = [&U] ((A,C),B,(D,E)); end;
gettrees file=bad.tre mode=1;
treewts show;
gettrees file=bad.tre mode=2;
treewts show;
gettrees file=bad.tre mode=3;
treewts show;
gettrees file=bad.tre mode=4;
treewts show;
gettrees file=bad.tre mode=5;
treewts show;
gettrees file=bad.tre mode=7;
treewts show;
gettrees file=badfirst.tre mode=7;
treewts show;
savetrees file=m.tre format=nexus replace; !grep "tree " m.tre
gettrees file=bc.tre mode=6;
gettrees file=bc.tre mode=3 rooted unrooted;
gettrees file=nothere.tre;
gettrees file=m.tre mode=3 unrooted;
savetrees file=m.tre format=nexus replace; !grep "tree " m.tre
quit;
