set warntree=no;
begin data; dimensions ntax=4 nchar=113; format symbols="01"; matrix
A 00000000000010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001
B 00000001111101000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000
C 11111110000000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100
D 11111111111100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010
; end;
begin trees; tree one = [&U] ((A,B),(C,D)); tree two = [&U] ((A,C),(B,D)); tree three = [&U] ((A,D),(B,C)); tree four = [&U] ((C,D),(B,A)); tree star = [&U] (A,B,C,D); end;
pscores;
filter;
filter SD=2;
filter from=9 SD=0;
filter best maxScore=120;
filter off;
filter maxScore=120;
revfilter;
revfilter;
filter best;
filter binary reverse;
filter lessResolved;
filter from=1 SD=0;
filter maxScore=200;
filter minScore=200;
filter numLE=2 lessResolved;
filter maxScore=118;
sorttrees;
filter purge;
savetrees file=h.nwk format=newick replace; !cat h.nwk
begin trees; tree one = [&U] ((A,B),(C,D)); tree two = [&U] ((A,C),(B,D)); tree three = [&U] ((A,D),(B,C)); tree four = [&U] ((C,D),(B,A)); tree star = [&U] (A,B,C,D); end;
filter numGE=2 numLE=4 permdel;
savetrees file=f.nwk format=newick replace; !cat f.nwk
sorttrees;
filter purge;
quit;
