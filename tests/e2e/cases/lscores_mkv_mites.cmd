[ Morphology of 12 mites (79 characters, 8 states) on one tree with fixed branch lengths.
  -lnL of the peers: IQ-TREE 2.0.7 "-st MORPH -te tree -blfix" and R 4.2.2 phangorn 2.11.1 pml,
  listed before each command.  Mk on all characters; then the 21 constant characters are
  excluded and likelihoods are conditioned on variability (Mkv): with a fixed state space of 8
  states (IQ-TREE MK+ASC), and with each character in the space of its own observed states
  (phangorn on the characters recoded to states 0..k-1 and grouped by k, ASC=TRUE, summed). ]
execute lik/mites12.nex;
gettrees file=lik/mites12.tre storebrlens=yes;
[ Mk: IQ-TREE MK 859.7674 ]
lset userbrlens=yes condvar=no genfreq=equal rates=equal;
lscores;
exclude constant;
[ Mkv, fixed: IQ-TREE MK+ASC 757.3064, phangorn (levels 0..7) 757.3063733 ]
lset condvar=yes mkStateSpace=fixed;
lscores;
[ Mkv+G4, fixed: IQ-TREE "MK+ASC+G4{0.5}" 757.4965 ]
lset rates=gamma shape=0.5 ncat=4;
lscores;
[ Mkv, variable: phangorn 507.465120435 (k=2: 138.937575156, 3: 168.352564427, 4: 131.204540284,
  5: 31.798787056, 8: 37.1716535125) ]
lset mkStateSpace=variable rates=equal;
lscores;
[ Mkv+G4, variable: phangorn 502.03256514 ]
lset rates=gamma;
lscores;
quit;
