[ CStatus: the summary under parsimony (all characters unordered, constant characters and the informative count), after type, exclusion and weight changes (one excluded character, a Dollo character with a missing ancestral state shown as Dollo.Up, three weights listed), the full list with an excluded character's weight in brackets, the excluded characters hidden from the list, six distinct weights counted together, the distance criterion showing the included count and weights twice, and every character excluded. ]
#NEXUS
begin data;
  dimensions ntax=5 nchar=8;
  format symbols="012" missing=?;
  matrix
  A 0000?011
  B 0011?012
  C 0110?100
  D 0111?101
  E 0001?102
  ;
end;
cstatus;
ctype dollo.up: 4;
exclude 5;
weights 2: 6, 3: 7;
cstatus / full;
cstatus / excluded=hide;
weights 2: 1, 3: 2, 4: 3, 5: 6, 6: 7, 7: 8;
cstatus / full=no;
set criterion=distance;
cstatus;
exclude all;
cstatus;
quit;
