[ ModProject on the replicase genes of nine RNA phages (240 codons, 22 of them with gaps left out):
  the empirical, F1x4, F3x4 and CF3x4 codon frequencies and the "+F" correction term.
  Checks: IQ-TREE 2.0.7 "-st CODON -m GY+F3X4" gives the F3x4 column to its 4 decimals (AAA
  0.0131, AAC 0.0203, GTT 0.0323, TGG 0.0101); it has no CF3x4 ("F3X4C not yet implemented").
  A separate solution of the CF3x4 equations (fixed-point iteration to convergence) gives the
  CF3x4 column to all 5 decimals and the correction term -2497.341148: the minimiser stops at its
  tolerance of 1e-5, 4e-9 relative away; under the vertebrate mitochondrial code -2399.546561
  (here -2399.546548).  Without the table and under another code; last, a
  reading frame broken by an exclusion is refused. ]
execute lik/replicase9.nex;
modproject;
defaults modproject showfreq=no showgencode=no gencode=vertmito;
modproject;
defaults modproject showfreq=yes showgencode=yes gencode=standard;
exclude 720;
modproject;
quit;
