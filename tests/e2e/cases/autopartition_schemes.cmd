[ Autopartition on the twelve primate sequences, the minimal subsets the three codon positions,
  candidates JC, F81, K80, HKY, SYM and GTR with equal rates or gamma (12 per block).  The tree's
  branch lengths are optimised once under GTR+G (no +I+G variant is requested); every block is
  then fitted on those lengths with a rate of its own.  Each scheme's -lnL is the sum of its
  blocks' and its parameter count the 21 branch lengths, a rate per block but one and each block's
  model parameters; every block subset is fitted once (7 for 3 subsets) however many schemes
  hold it.  All schemes: the 5 in the order 1 2 3, 1 2|3, 1 3|2, 1|2 3, 1|2|3.  Characters
  excluded before the command stay excluded after it. ]
execute lik/primates12.nex;
gettrees file=lik/primates12.tre;
charpartition codons = first:1-.\3, second:2-.\3, third:3-.\3;
exclude 895-898;
autopartition partition=codons method=allschemes criterion=bic modelset=j3 equalrates=yes
  invarsites=no gammarates=yes iplusg=no showschemes=yes verbose=yes lset=no;
[ With lset=no no model partition is left in effect and the settings are those before. ]
showmodel;
[ Greedy merging: the singletons, then each pair merged in turn (1 2|3, 1 3|2, 1|2 3), the best
  pair kept, then the two blocks left merged; the blocks met before are not fitted again. ]
autopartition partition=codons method=greedy criterion=aic verbose=no;
[ Late selection: the schemes are scored with every block under GTR+G, then models are chosen
  only for the blocks of the best scheme; suppressPtn leaves the blocks out of the rows. ]
autopartition partition=codons method=greedy criterion=aic modsel=late showschemes=suppressPtn;
[ The best scheme applied: the model partition "autopart" of blocks named block1, block2, ...,
  each with the chosen model's settings (parameters to be estimated) and a rate per block;
  LScores then fits them with the branch lengths free (a little better than the scheme's total
  on the fixed lengths). ]
autopartition partition=codons method=allschemes criterion=aicc modsel=early showschemes=no lset=yes;
showmodel;
lscores;
lset mpartition=none;
[ One subset: one scheme, the single block.  With GTR+I+G the only candidate the block's fit on
  the lengths just optimised under that model (its rate 1) agrees with the LScores of the same
  model. ]
include all;
charpartition one = all:1-898;
autopartition partition=one modelset=gtr equalrates=no gammarates=no iplusg=yes lset=no;
lset nst=6 rmatrix=estimate basefreq=empirical rates=gamma shape=estimate pinvar=estimate;
lscores;
quit;
