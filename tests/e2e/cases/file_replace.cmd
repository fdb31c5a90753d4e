[ A file written again with Replace takes the place of the old one, here a tree file saved
  first with two trees and then with one: only the second is read back. ]
begin data; dimensions ntax=4 nchar=4; format datatype=dna; matrix
a ACGT
b ACGA
c ACTT
d AGTT
;
end;
alltrees keep=4;
savetrees file=replaced.tre from=1 to=2;
savetrees file=replaced.tre from=1 to=1 replace;
gettrees file=replaced.tre;
quit;
