[ TStatus in its brief and full forms: no deletions and no outgroup (the default-outgroup line with the first label), one deleted taxon ("taxon has"), an outgroup made only of deleted taxa (empty list, the deleted-outgroup line without "also", the default line with "nondeleted"), many deleted taxa wrapped into padded columns, and the table with deleted taxa shown and hidden; TreeInfo with no trees, with rooted and unrooted trees. ]
#NEXUS
begin taxa;
  dimensions ntax=14;
  taxlabels Acanthurus Balistes_long_name Caranx Dascyllus Epinephelus Fistularia Gobius Haemulon
            Istiophorus Julis Kyphosus Labrus Mullus Naso;
end;
tstatus;
treeinfo;
delete 2;
tstatus;
outgroup 2;
tstatus;
tstatus / full;
tstatus / deleted=hide;
tstatus / full=no;
outgroup 1 2 3;
delete 4-13;
tstatus;
tstatus / full deleted=show;
restore all;
begin trees;
  tree a = [&U] (1,2,(3,(4,(5,(6,(7,(8,(9,(10,(11,(12,(13,14))))))))))));
  tree b = [&U] (1,(2,3),(4,(5,(6,(7,(8,(9,(10,(11,(12,(13,14)))))))))));
end;
treeinfo;
cleartrees;
begin trees;
  tree r = [&R] ((1,2),(3,(4,(5,(6,(7,(8,(9,(10,(11,(12,(13,14))))))))))));
end;
treeinfo;
quit;
