set warntree=no;
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
generatetrees;
generatetrees all random;
generatetrees random ntrees=0;
generatetrees all;
generatetrees all nonbinary;
savetrees file=g.nwk format=newick replace; !sort g.nwk | uniq | wc -l
generatetrees random ntrees=50 seed=7 nonbinary;
savetrees file=r.nwk format=newick replace; !sort r.nwk | uniq | wc -l
generatetrees all rooted nonbinary=no;
generatetrees permuteTips ntrees=3 treeNum=2 seed=3;
savetrees file=p.nwk format=newick replace; !cat p.nwk
yule ntrees=5 seed=11;
savetrees file=y.nwk format=newick brlens=no replace; !cat y.nwk
savetrees file=y.nwk format=newick brlens=user replace; !cat y.nwk
yule;
begin trees; random ntrees=4 seed=5 model=unlabelled ntax=5; end;
savetrees file=b.nwk format=newick replace; !cat b.nwk
begin trees; all unrooted=yes; end;
savetrees file=b.nwk format=newick replace; !wc -l < b.nwk
quit;
