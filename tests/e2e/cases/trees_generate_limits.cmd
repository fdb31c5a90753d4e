set warntree=no;
begin taxa; dimensions ntax=3; taxlabels A B C; end;
generatetrees random;
generatetrees random rooted ntrees=2 seed=1;
generatetrees all;
quit;
