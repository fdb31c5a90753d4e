describetrees 1 / plot=cladogram brLens=yes fValue;
describetrees 1 / plot=none brLens=no fValue=no xout=Both mprSets;
describetrees 2 / xout=none mprSets=no chgList apoList diagnose labelNode=no;
describetrees 1 / plot=none chgList=no apoList=no diagnose=no patristic homoplasy;
describetrees 1 / patristic=no homoplasy=no file=anc.txt; !cat anc.txt
describetrees all / file=anc.txt charsPerLine=4; !cat anc.txt
describetrees all / file=anc.txt replace showAmbigs interleaved charsPerLine=5; !cat anc.txt
describetrees 1 / file=nodir/anc.txt replace;
describetrees 2 / brLens=sumOnly;
exclude 1-6 8-11;
describetrees 1 / brLens=no fValue;
include all;
pset goloboff=yes;
describetrees 1 / fValue=no;
pset goloboff=no;
usertype asym (stepmatrix) = 3
 0 1 2
 . 1 2
 1 . 1
 1 1 .;
ctype asym: 7;
describetrees 1;
ctype unord: 7;
ancstates *zero = 0: all;
set rootmethod=lundberg;
describetrees 1 / brLens=yes;
set rootmethod=outgroup;
set criterion=likelihood;
describetrees 1;
set criterion=parsimony;
roottrees;
describetrees 1 / brLens=no plot=Both;
exclude all;
describetrees 1 / plot=none fValue;
include all;
begin trees;
    tree part = [&U] (Out,Alpha,(Gamma,Delta));
end;
describetrees 1;
showtrees 1;
delete Beta Gamma;
begin trees;
    tree rest = [&U] (Out,Alpha,(Delta,Eps));
end;
describetrees 1 / xout=internal plot=cladogram labelNode fValue=no;
cleartrees;
describetrees;
quit;
