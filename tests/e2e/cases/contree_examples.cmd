[ 4 unrooted trees: C+D and E+F in 3, C+D+E+F in 2. At 50% a group needs 3 of 4 trees; at 75% 3 suffice. ]
[ Semistrict: no group, as C+D and E+F conflict with B+D and B+F. Support only on the majority-rule tree. ]
begin taxa; dimensions ntax=6; taxlabels A B C D E F; end;
begin trees; tree t1 = [&U] (A,B,((C,D),(E,F))); tree t2 = [&U] (A,B,((C,D),(E,F))); tree t3 = [&U] (A,C,((B,D),(E,F))); tree t4 = [&U] (A,E,((C,D),(B,F))); end;
contree / strict semistrict majRule percent=50 grpFreq treeFile=c.tre saveSupport=Both replace;
!grep "tree " c.tre
contree / strict=no semistrict=no majRule percent=75 grpFreq=no;
[ percent=49 is refused only when a majority-rule tree is asked for. ]
contree / strict majRule=no percent=49 showTree=no treeFile=s.tre saveSupport=nodeLabels replace;
!grep "tree " s.tre
contree / strict=no majRule percent=49 showTree;
[ A group in exactly 3 of 5 trees is in the 60% tree (3 is 60% of 5). ]
begin trees; tree f1 = [&U] (A,B,(C,(D,(E,F)))); tree f2 = [&U] (A,B,(C,(D,(E,F)))); tree f3 = [&U] (A,B,(C,(D,(E,F)))); tree f4 = [&U] (A,B,(D,(C,(E,F)))); tree f5 = [&U] (A,E,(D,(C,(B,F)))); end;
contree / strict=no majRule percent=60 grpFreq;
[ Weights 1, 1, 2: D+E (two trees of weight 1) and C+E (the tree of weight 2) have half the weight: out. ]
[ Unweighted, D+E is in 2 of 3. With LE50, of conflicting groups of equal frequency the one met first wins. ]
begin trees; tree w1 = [&W 1] [&R] (A,B,F,(C,(D,E))); tree w2 = [&W 1] [&R] (A,C,F,(B,(D,E))); tree w3 = [&W 2] [&R] (A,D,F,(B,(C,E))); end;
contree / strict=no majRule percent=50 useTreeWts grpFreq;
contree / strict=no majRule useTreeWts=no grpFreq=no LE50=no;
contree / strict=no majRule useTreeWts=no grpFreq LE50;
[ LE50 does nothing at other percentages. ]
contree / strict=no majRule percent=51 LE50 grpFreq=no;
[ The strict consensus of one tree is that tree. ]
[ Rooted trees: groups, not bipartitions. ]
contree 3 / strict majRule=no treeFile=one.tre replace;
!grep "tree " one.tre
quit;
