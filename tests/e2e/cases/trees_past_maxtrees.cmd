begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
set maxtrees=2 increase=no warntree=no;
[A TREES block with more trees than Maxtrees: the rest of the block is skipped and the file goes on.]
begin trees;
 tree t1 = [&U] ((A,B),C,(D,E));
 tree t2 = [&U] ((A,C),B,(D,E));
 tree t3 = [&U] ((A,D),B,(C,E));
 tree t4 = [&U] ((A,E),B,(C,D));
end;
treeinfo;
[The same from a tree file, and from a bare Newick file: GetTrees says how many trees it left out.]
gettrees file=trees_files/maxtrees_three.tre;
gettrees file=trees_files/maxtrees_four.nwk;
[Exactly Maxtrees trees: nothing is left out.]
begin trees;
 tree t1 = [&U] ((A,B),C,(D,E));
 tree t2 = [&U] ((A,C),B,(D,E));
end;
treeinfo;
quit;
