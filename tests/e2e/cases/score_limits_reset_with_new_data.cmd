#NEXUS
[A score limit set for one data set is not carried over to the next: after
new data the branch-and-bound search computes its own upper bound again.]
begin data; dimensions ntax=5 nchar=6; format symbols="01";
matrix a 001100 b 010110 c 100101 d 111011 e 000000; end;
begin vorn;
bandb upBound=2;
end;
begin data; dimensions ntax=5 nchar=6; format symbols="01";
matrix a 001100 b 010110 c 100101 d 111011 e 000000; end;
begin vorn;
bandb;
quit;
end;
