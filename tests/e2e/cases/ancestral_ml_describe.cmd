[ Ancestral states by likelihood from DescribeTrees and Reconstruct: seven hominoid sequences
  (30 sites of lik/hominoids7.nex and a site missing in every taxon), Jukes-Cantor, branch
  lengths estimated, the tree rooted on Bovine's edge for output.
  Peer: IQ-TREE 2.0.7 "-m JC -te tree -blfix -asr" on the unrooted tree with the lengths of the
  table below gives -lnL 198.4005 and the marginal probabilities of the table to within 2e-5
  (the lengths it was given are rounded to five decimals), e.g. site 3: Node5 (8 here) 0.00006
  0.99988 0.00003 0.00003, Node2 (11) 0.68206 0.30813 0.00491 0.00491, Node1 (12) 0.92344
  0.06947 0.00354 0.00354; site 19 Node3 (10) 0.81046 0.00432 0.14506 0.04016.
  The all-missing site 31 has no pattern: "?" everywhere, no probabilities, no relative
  probability.  Joint estimation may differ from the marginal one (site 8, node 12). ]
execute lik/hominoids7_sites31.nex;
gettrees file=lik/hominoids7.tre;
set criterion=likelihood;
lset nst=1 basefreq=equal rates=equal allprobs=yes zerolentest=full;
describetrees 1 / brlens=yes xout=both plot=none;
reconstruct 3 31 / trees=1;
lset allprobs=no recon=joint zerolentest=no;
describetrees 1 / brlens=sumonly xout=internal plot=phylogram chglist=yes;
reconstruct 8 / trees=1;
outgroup 1 2;
lset recon=marginal;
describetrees 1 / brlens=yes xout=none plot=none;
quit;
