set warntree=no;
begin data; dimensions ntax=4 nchar=11; format symbols="01"; matrix
A 00100000000
B 00010000000
C 11001000100
D 11000110011
; end;
begin trees; tree one = [&U] ((A,C),(B,D)); tree two = [&U] ((A,B),(C,D)); tree three = [&U] ((A,D),(B,C)); end;
pscores;
sorttrees now;
sorttrees;
pscores;
savetrees file=s.nwk format=newick replace; !cat s.nwk
begin trees; tree one = [&U] ((A,C),(B,D)); end;
sorttrees;
begin trees; tree one = [&U] ((A,C),(B,D)); tree two = [&U] ((A,B),(C,D)); tree three = [&U] ((A,D),(B,C)); end;
pscores 2-3;
pscores;
sorttrees;
pscores;
quit;
