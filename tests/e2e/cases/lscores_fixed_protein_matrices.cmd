[ LScores on 89 avian ovomucoid protein sequences (88 sites) on one tree with fixed branch
  lengths, under the predefined amino-acid matrices with their own frequencies, LG with four
  gamma categories (shape 0.5, mean rates), and LG+G4 with empirical frequencies.  -lnL of the
  peers, listed before each command: IQ-TREE 2.0.7 "-te tree -blfix -m MODEL" and R 4.2.2
  phangorn 2.11.1 pml.  Under "+F" two frequencies are 0 in the data; this program raises them to
  1e-5 and scales the others down so that they still sum to 1 (IQ-TREE's own "+F", whose floor
  for such states differs, gives 3169.5876).  A matrix without values (WAG*) is refused. ]
execute lik/ovomucoids89.nex;
gettrees file=lik/ovomucoids89.tre storebrlens=yes;
[ JTT (DCMut): IQ-TREE JTTDCMut 3121.6987, phangorn JTT_DCMut 3121.69868831 ]
lset userbrlens=yes aaRMatrix=JTT aaFreq=intrinsic rates=equal pinvar=0;
lscores;
[ WAG: IQ-TREE 3177.9826, phangorn 3177.9825509 ]
lset aaRMatrix=WAG;
lscores;
[ LG: IQ-TREE 3194.9992, phangorn 3194.99924941 ]
lset aaRMatrix=LG;
lscores;
[ LG+G4: IQ-TREE "LG+G4{0.5}" 3152.7753, phangorn 3152.77531893 ]
lset rates=gamma shape=0.5 ncat=4;
lscores;
[ LG+F+G4: IQ-TREE 2.0.7 "LG+F{f}+G4{0.5}" with f those frequencies (to 12 digits) 3169.5966 ]
lset aaFreq=empirical;
lscores;
[ JTT (PAML): IQ-TREE JTT 3120.3062, phangorn JTT 3120.30622416 ]
lset aaRMatrix=JTTPAML rates=equal aaFreq=intrinsic;
lscores;
[ PAM (DCMut): IQ-TREE DCMut 3229.6917, phangorn Dayhoff_DCMut 3229.6916732 ]
lset aaRMatrix=PAM;
lscores;
[ MTRev24: IQ-TREE mtREV 3344.6600, phangorn mtREV24 3344.66000989 ]
lset aaRMatrix=MTrev24;
lscores;
lset aaRMatrix=WAGstar;
