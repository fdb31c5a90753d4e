[ Commands that replace unsaved trees ask first, typed at the console (standard input): the question is
  asked once the options are read, so GenerateTrees still sees "all" (the console discards the rest of
  the typed line before it asks).  Yule and GenerateTrees refuse a number of trees that cannot fit in
  memory before anything is cleared: the 15 trees stay. ]
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
begin trees; tree k = [&U] (A,B,(C,D,E)); end;
generatetrees all;
yule ntrees=2000000000;
generatetrees random ntrees=2000000000 seed=1;
filter numLE=3;
quit;
