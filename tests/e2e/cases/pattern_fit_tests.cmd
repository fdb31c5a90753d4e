[ PatFitTest: observed against expected frequencies of site patterns under the likelihood model.
  Peer: R 4.2.2 phangorn 2.11.1 (pml siteLik of every possible pattern as a data set of its own,
  fitch site scores; frequencies A 0.35 C 0.25 G 0.15 T 0.25, kappa 4.347826087).
  - Four taxa (lik/hominoids4.nex and its tree), HKY+G4 (shape 0.5), pool=no: 256 rows, numbered
    from 1; probabilities of patterns 1, 2, 3, 7 and 256 (AAAA, AAAC, AAAG, AACG, TTTT) by the peer:
    0.185583 0.003431 0.007783 0.001202 0.114710; their sum 1; the observed column sums to 232.
  - The same under equal rates, pooled with maxsteps=0: every length 0 to 3 has its own rows; the
    class probabilities equal the peer's probabilities of all 256 patterns summed by Fitch length
    and state set, e.g. 0 A 0.10630196, 1 CT 0.16064271, 2 ACT 0.08577533, 3 ACGT 0.01291769.
  - Seven taxa (lik/hominoids7.nex, tree 1 of lik/hominoids7_five.tre), equal rates, maxsteps=3:
    rows 0, 1, 2 and ">2"; the peer's sums over all 16384 patterns, e.g. 0 A 0.09514665,
    1 AG 0.12472563, 2 ACT 0.08032572, >2 ACT 0.01917209, >2 ACGT 0.02386217; the observed classes
    equal the peer's Fitch lengths of the 232 sites (length 3 and above with ACT: 32).
  - The refusal of pool=no with seven taxa (the other refusals: pattern_fit_refusals_*). ]
execute lik/hominoids4.nex;
lset userbrlens=yes nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
patfittest / pool=no;
lset rates=equal;
patfittest / pool=yes maxsteps=0;
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7_five.tre storebrlens=yes;
patfittest 1 / maxsteps=3;
patfittest 1 / pool=no;
quit;
