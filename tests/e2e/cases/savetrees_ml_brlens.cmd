[ SaveTrees with brlens=yes under likelihood writes the optimised branch lengths: read back as
  user lengths and scored fixed they give the optimised -lnL again (198.40052; IQ-TREE 2.0.7 "-m
  JC -te tree -blfix" on the saved tree 198.4005); rooted for output the root splits Bovine's
  edge and the score stays. ]
execute lik/hominoids7_sites31.nex;
gettrees file=lik/hominoids7.tre;
set criterion=likelihood;
lset nst=1 basefreq=equal rates=equal;
lscores 1;
savetrees file=ml.tre brlens=yes;
savetrees file=mlrooted.tre brlens=yes root format=newick;
gettrees file=ml.tre storebrlens=yes;
lscores 1 / userbrlens=yes;
gettrees file=mlrooted.tre storebrlens=yes;
lscores 1 / userbrlens=yes;
quit;
