[ What a model partition gives beyond the tree's score: site likelihoods, site rates, the
  pooled pattern-fit test and ancestral states, each site under the model of its subset.  The
  first 30 sites of seven hominoid sequences, sites 1-15 under HKY+G4 (ti/tv ratio 2, kappa
  4.347826087, shape 0.5), sites 16-30 under GTR+I (pinv 0.25), frequencies given.
  Peer: IQ-TREE 2.0.7 with a NEXUS partition file, "-q p.nex -te tree", models
  HKY{4.347826087}+F{0.35,0.25,0.15,0.25}+G4{0.5} and GTR{1.2,3.5,0.8,1.1,4.2}+F{0.3,0.2,0.2,0.3}+I{0.25}.
  - Fixed lengths of lik/hominoids7.tre ("-blfix -wsl"): -lnL 210.0576, every site's ln L the
    same to its six printed digits (-3.60274 -6.11288 -6.80723 ... -9.7581 -10.0365).
  - Site rates ("--mlrate", tolerance about 1e-3 relative): the same to 3e-4 relative but for
    sites 6 and 7 (IQ-TREE 4.0618 and 3.17002; the likelihood is flat there: site 6 has ln L
    -9.204084 at 4.0618 against -9.134411 at the rate here) and site 22 (IQ-TREE 0.30305, ln L
    -6.562944 there against -6.491505 at 0.0547).  Constant sites have ln L = ln of their state's
    frequency in their own subset's model: ln 0.25 (site 1), ln 0.2 (site 20).
  - The pooled classes: the mean of each subset's class probabilities weighted by its share of
    the sites (one half each); they sum to 1.
  - Ancestral states with estimated lengths: -lnL 189.03442 (IQ-TREE 189.0345 with its own
    lengths; 189.0344 with the lengths estimated here, "-blfix -asr"): with these lengths every
    marginal probability of the 24 variable sites at all five internal nodes is IQ-TREE's to
    its five decimals.  At the constant sites of the GTR+I half (20, 23, 24, 28) IQ-TREE weighs
    the invariable class differently (node 11, site 20: C 0.99961 here, 0.99635 there). ]
execute lik/hominoids7_sites31.nex;
gettrees file=lik/hominoids7.tre storebrlens=yes;
exclude 31;
lset userbrlens=yes nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0 model=first;
lset userbrlens=yes nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.3 0.2 0.2) rates=equal pinvar=0.25 model=second;
modpartition halves = first: 1-15, second: 16-30;
lset mpartition=halves;
lscores / sitelikes=yes estsiterates=yes;
patfittest / maxsteps=2;
lset userbrlens=no allprobs=yes;
set criterion=likelihood;
describetrees 1 / plot=phylogram xout=internal;
quit;
