[ A heuristic search under likelihood whose trees all have a likelihood of zero in the precision
  used (123 taxa in single precision, rescaling of conditional likelihoods off): the search ended
  "completed" and kept a tree whose score was "Inf".  It now ends with an error that says why and
  what to do. ]
execute lik/sceloporus123.nex;
set criterion=likelihood;
lset nst=1 basefreq=equal rates=equal clrescale=0 precision=single;
hsearch swap=none;
quit;
