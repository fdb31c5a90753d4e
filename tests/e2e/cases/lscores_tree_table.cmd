[ A tree-by-tree table of -lnL for five trees read with their branch lengths (storebrlens=yes),
  scored with those lengths (userbrlens=yes) and with the lengths optimised (userbrlens=no), under
  K80 with kappa 4 (ti/tv ratio 2, equal frequencies) and four gamma categories of shape 0.5 (mean
  rates), every model parameter fixed; then the score file and the site likelihoods of the
  optimised trees.  Peers per tree, with their lengths / optimised:
    IQ-TREE 2.0.7 "-te tree -m K2P{4}+G4{0.5}" with -blfix / with -blmin 1e-8;
    R phangorn 2.11.1 pml / optim.pml(optEdge=TRUE, every other parameter fixed, epsilon 1e-12),
    branches at least 1e-8.
    tree 1: IQ-TREE 1642.1211 / 1603.3938, phangorn 1642.121055 / 1603.393200
    tree 2: IQ-TREE 1652.8397 / 1608.4462, phangorn 1652.839691 / 1608.445748
    tree 3: IQ-TREE 1652.6758 / 1608.5680, phangorn 1652.675819 / 1608.567589
    tree 4: IQ-TREE 1651.3895 / 1603.4839, phangorn 1651.389477 / 1603.482930
    tree 5: IQ-TREE 1711.4011 / 1605.8119, phangorn 1711.401092 / 1605.811618 ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7_five.tre storebrlens=yes;
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores all;
lset userbrlens=no;
lscores all / scorefile=~/optimized.txt;
!cat ~/optimized.txt
exclude 9-232;
lscores 1-2 / sitelikes=yes scorefile=~/optsites.txt;
!cat ~/optsites.txt
quit;
