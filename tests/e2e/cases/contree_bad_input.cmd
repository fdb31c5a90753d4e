[ No trees, a tree lacking taxa, and a filter hiding every tree: errors, and the trees in memory stay as they were. ]
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
contree;
sumtrees;
begin trees; tree a = [&U] (A,B,(C,(D,E))); tree b = [&U] (A,(B,C),D); tree c = [&U] (A,B,(C,(D,E))); end;
savetrees file=before.tre brlens=no replace;
contree / majRule;
contree 1 3 / majRule;
contree / adams majRule=no strict=no;
filter binary reverse always;
contree;
sumtrees;
filter off;
savetrees file=after.tre brlens=no replace;
!grep -v "saved" before.tre > b.txt; grep -v "saved" after.tre > a.txt; cmp a.txt b.txt && echo "trees in memory unchanged"
quit;
