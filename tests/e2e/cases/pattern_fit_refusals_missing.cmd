[ PatFitTest refuses data with missing cells, gaps or ambiguities among the included characters
  (twelve sites of 123 Sceloporus lizards with gaps and missing runs). ]
execute lik/sceloporus123_sites12.nex;
gettrees file=lik/sceloporus123.tre storebrlens=yes;
lset userbrlens=yes nst=1 basefreq=equal rates=equal pinvar=0;
patfittest;
quit;
