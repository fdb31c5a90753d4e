[ An invalid score met in the middle of filtering fails the command and the previous filter stays: with
  weight 2,000,000,000 tree 1 (one step) is scored, tree 2 (two steps) overflows the integer length (516).
  The filter "numGE=2" is still in effect afterwards (RevFilter turns its 2 retained trees into 1 and back);
  without a filter, none is left behind.  The trees stay too (3 in memory for the last Filter). ]
set warntree=no;
begin data; dimensions ntax=4 nchar=1; format symbols="01"; matrix
a 0
b 0
c 1
d 1
; end;
weights 2000000000: 1;
begin trees; tree one = [&U] ((a,b),(c,d)); tree two = [&U] ((a,c),(b,d)); tree three = [&U] ((a,b),(c,d)); end;
filter numGE=2;
filter maxScore=3000000000;
revfilter;
revfilter;
filter off;
filter maxScore=3000000000;
revfilter;
filter numLE=1 permdel;
quit;
