[A tree file read with no data loaded defines the taxa from its names: the taxon limit holds.]
!awk 'BEGIN{printf "#NEXUS\nbegin trees;\ntree star = [&U] (t1"; for (i = 2; i <= 16385; i++) printf ",t%d", i; printf ");\nend;\n"}' > over.tre
!awk 'BEGIN{printf "#NEXUS\nbegin trees;\ntree star = [&U] (t1"; for (i = 2; i <= 16384; i++) printf ",t%d", i; printf ");\nend;\n"}' > limit.tre
gettrees file=over.tre;
treeinfo;
gettrees file=limit.tre;
treeinfo;
quit;
