[ Adams consensus of rooted trees, and the consensus indices. ]
begin taxa; dimensions ntax=4; taxlabels A B C D; end;
[ ((A,B),C,D) and ((A,C),B,D): the blocks with A are A+B and A+C, whose common part is A alone: no group. ]
begin trees; tree a1 = [&R] ((A,B),C,D); tree a2 = [&R] ((A,C),B,D); end;
contree / strict=no semistrict=no majRule=no adams indices;
[ (((A,B),C),D) and (((A,B),D),C): A+B lies in a child of the root in both trees: ((A,B),C,D). ]
begin trees; tree b1 = [&R] (((A,B),C),D); tree b2 = [&R] (((A,B),D),C); end;
contree / adams treeFile=adams.tre replace indices=no;
!grep "tree " adams.tre
[ Identical trees give that tree; a fully resolved rooted tree on 4 taxa: component information 2 (normalized 1), -ln CI(2) = ln 15. ]
begin trees; tree c1 = [&R] (((A,B),C),D); tree c2 = [&R] (((A,B),C),D); end;
contree / strict adams indices;
[ Unrooted trees are rooted at the outgroup (A) first; the Adams tree is drawn and written rooted. ]
begin taxa; dimensions ntax=6; taxlabels A B C D E F; end;
begin trees; tree t1 = [&U] (A,B,((C,D),(E,F))); tree t3 = [&U] (A,C,((B,D),(E,F))); tree t4 = [&U] (A,E,((C,D),(B,F))); end;
contree / strict=no adams indices treeFile=adams.tre replace;
!grep "tree " adams.tre
[ An unrooted bush on 6 taxa (basal polytomy): t = n - 1. ]
contree / strict adams=no indices;
quit;
