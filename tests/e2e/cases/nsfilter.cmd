#nexus
[ Site-by-site test of taxon-specific composition, and the sites it excludes. ]
begin data;
  dimensions ntax=4 nchar=20;
  format datatype=dna;
  matrix
    alpha  AAAAAAAAAACCCCGGGGTT
    beta   AAAAAAAAAACCCCGGGGTA
    gamma  GGGGGCCCCCCCCCGGGGTR
    delta  GGGGGCCCCCCCCCGGGGTT
  ;
end;
begin vorn;
  exclude 1-5;
  nsfilter pctExclude=10;
  include all;
  nsfilter lrExclude=1000;
  nsfilter lrExclude=2;
  nsfilter lrExclude=5 pctExclude=10;
end;
