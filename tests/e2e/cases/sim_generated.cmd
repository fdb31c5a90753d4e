[ True trees drawn for every replicate: a Yule tree of a given height and a
  birth-death tree with sampling, each shown with the seed it was drawn from;
  with treeRep=Same replicate i of every cell has the same tree, with
  Different the trees change between cells; storeTrueTrees keeps them, and
  their lengths, drawn at full precision, are saved with as many decimals as
  computed lengths (not every digit of the double). ]
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
begin dnasim;
  simdata nchar=(20 40);
  lset nst=2 tratio=2 basefreq=(0.3 0.2 0.2 0.3) rates=gamma shape=0.5 pinvar=0.2;
  truetree source=yule height=0.5 seed=17 showtruetrees=topology storetruetrees;
  beginsim nreps=2 seed=9 monitor=no;
  endsim;
  truetree source=fixedyule height=0.3 birthrate=2 deathrate=1 sampling=0.5 seed=17 treerep=different
    showtruetrees=brlens;
  beginsim nreps=1 seed=9 monitor=no showmodel=no;
  endsim;
end;
showtrees all;
savetrees file=~/true.tre format=newick brlens=user replace; !cat ~/true.tre
quit;
