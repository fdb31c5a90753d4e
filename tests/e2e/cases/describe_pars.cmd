describetrees 1 / plot=cladogram brLens=yes fValue;
describetrees 1 / plot=none brLens=no fValue=no xout=Both mprSets;
describetrees 2 / xout=none mprSets=no chgList apoList diagnose labelNode=no;
describetrees 1 / plot=none chgList=no apoList=no diagnose=no patristic homoplasy;
describetrees 1 / patristic=no homoplasy=no file=anc.txt; !cat anc.txt
describetrees all / file=anc.txt; !cat anc.txt
describetrees all / file=anc.txt replace showAmbigs interleaved charsPerLine=5; !cat anc.txt
describetrees 1 / file=nodir/anc.txt replace;
describetrees 2 / brLens=sumOnly;
exclude 1-6 8;
describetrees 1 / brLens=no fValue;
include all;
pset goloboff=yes;
describetrees 1 / fValue=no;
pset goloboff=no;
ancstates *zero = 0: all;
set rootmethod=lundberg;
describetrees 1 / brLens=yes;
set rootmethod=outgroup;
set criterion=distance;
describetrees 1;
set criterion=parsimony;
roottrees;
describetrees 1 / brLens=no plot=Both;
quit;
