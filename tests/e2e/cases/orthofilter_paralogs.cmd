[ OrthoFilter on eight taxa and four subsets against the constraint ((A,B),(C,D,H),(E,F,G)), in full
  storage:
  - g1 fits the constraint;
  - in g2, E looks like A: its UPGMA tree breaks the constraint, and removing E alone mends it, so
    g2 is kept with E's cells of g2 set to missing in the matrix itself (ShowMatrix shows them);
  - in g3, C and E look like A: one removal cannot mend it (maxParaRem=1), so g3 is excluded; with
    maxParaRem=2 it is kept with both removed;
  - in g4 only A and B have data: fewer than three taxa, excluded.
  Executing the data again restores the matrix, and the same run on it gives the same removals. ]
set datastorage=full;
execute orthofilter_data.nex;
constraints cons = ((A,B),(C,D,H),(E,F,G));
orthofilter partition=genes constraints=cons maxpararem=1;
showmatrix;
execute orthofilter_data.nex;
constraints cons = ((A,B),(C,D,H),(E,F,G));
orthofilter partition=genes constraints=cons maxpararem=1 showpartition=no;
showmatrix;
execute orthofilter_data.nex;
constraints cons = ((A,B),(C,D,H),(E,F,G));
orthofilter partition=genes constraints=cons maxpararem=2 showpartition=no;
showmatrix;
quit;
