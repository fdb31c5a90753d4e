savetrees file=a.tre format=newick brlens=yes replace; !cat a.tre
savetrees file=a.tre format=newick brlens=yes root replace; !cat a.tre
pset opt=deltran;
savetrees file=a.tre format=newick brlens=yes root replace; !cat a.tre
pset opt=acctran;
ancstates *zero = 0: all;
set rootmethod=lundberg;
savetrees file=a.tre format=newick brlens=yes root replace; !cat a.tre
set rootmethod=outgroup;
pscores / khtest nonparamtest;
pscores 1 2 / khtest testdetails;
pscores 1 3 / nonparamtest testdetails;
pscores 1 5 / khtest nonparamtest testdetails;
pscores 1 3 / khtest=no nonparamtest=no testdetails=no ci ri rc hi gfit scorefile=s.txt single=var replace; !cat s.txt
exclude 3-12;
pscores / khtest nonparamtest;
include all;
set criterion=distance;
savetrees file=a.tre brlens=yes replace;
set criterion=parsimony;
set rootmethod=midpoint;
roottrees;
savetrees file=a.tre format=newick brlens=yes replace; !cat a.tre
quit;
