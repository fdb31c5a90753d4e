[ PatFitTest needs a tree in memory. ]
execute lik/hominoids7_sites31.nex;
patfittest / pool=yes;
quit;
