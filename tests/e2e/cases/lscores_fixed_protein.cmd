[ LScores on 89 avian ovomucoid protein sequences (88 sites, gaps, missing runs; the match
  characters of the published file written out), on one tree with fixed branch lengths, under
  the equal-input 20-state model with equal frequencies (Poisson) alone, with four gamma
  categories (shape 0.5), with invariable sites (pinv 0.25) and with both; mean category rates.
  -lnL of the peers (IQ-TREE 2.0.7 "-te tree -blfix -m Poisson+I{0.25}+G4{0.5}" etc., R 4.2.2
  phangorn 2.11.1 pml with type AA) is listed before each command. ]
execute lik/ovomucoids89.nex;
gettrees file=lik/ovomucoids89.tre storebrlens=yes;
[ Poisson: IQ-TREE 3518.5510, phangorn 3518.551016 ]
lset userbrlens=yes precision=double aaRMatrix=oneST aaFreq=equal rates=equal pinvar=0;
lscores;
[ Poisson+G4: IQ-TREE 3484.2367, phangorn 3484.236714 ]
lset rates=gamma shape=0.5 ncat=4;
lscores;
[ Poisson+I: IQ-TREE 3570.8802, phangorn 3570.880201 ]
lset rates=equal pinvar=0.25;
lscores;
[ Poisson+I+G4: IQ-TREE 3515.4211, phangorn 3515.421055 ]
lset rates=gamma pinvar=0.25;
lscores;
quit;
