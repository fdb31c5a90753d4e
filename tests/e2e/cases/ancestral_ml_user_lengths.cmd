[ Ancestral states by likelihood from DescribeTrees and Reconstruct on a tree whose branch lengths the
  user gave (userBrLens=yes), with no LScores before them: they were refused ("cannot be scored with
  fixed branch lengths") unless an LScores had run first.  Thirty sites of seven hominoid sequences,
  K80 with kappa 4 (tratio=2), double precision.
  Peer: IQ-TREE 2.0.7 "-m K80{4} -te tree -blfix -asr" on the same tree and lengths: -lnL 197.6656
  and the same marginal probabilities to the last digit, e.g. site 3: Node5 (8 here) 0.00000 0.99995
  0.00000 0.00004, Node2 (11) 0.89120 0.09127 0.01423 0.00331, Node1 (12) 0.96570 0.01915 0.01311
  0.00205; site 19: Node3 (10) 0.97792 0.00005 0.02192 0.00011.  LScores after them gives the same
  score.
  Trees without lengths of their own under userBrLens=yes: as for LScores, the user is asked, and the
  lengths are estimated. ]
execute lik/hominoids7_sites31.nex;
exclude 31;
begin trees; tree t = [&U] ((Bovine:0.3,Mouse:0.4):0.1,Gibbon:0.2,(Orang:0.15,(Gorilla:0.1,(Chimp:0.05,Human:0.06):0.03):0.04):0.05); end;
set criterion=likelihood;
lset nst=2 tratio=2 basefreq=equal rates=equal userbrlens=yes allprobs=yes precision=double;
describetrees 1 / brlens=yes xout=internal plot=none;
reconstruct 3 19 / trees=1;
lscores 1;
begin trees; tree u = [&U] ((Bovine,Mouse),Gibbon,(Orang,(Gorilla,(Chimp,Human)))); end;
lset userbrlens=yes;
reconstruct 3 / trees=1;
quit;
