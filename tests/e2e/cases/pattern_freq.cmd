[ PatternFreq: the distinct site patterns of the data set with their counts and frequencies.
  Six taxa pad the pattern column to seven characters; the pattern of the excluded character 8
  counts 0; a non-integer weight adds the weighted columns; in full storage the command refuses. ]
begin data;
  dimensions ntax=6 nchar=8;
  format datatype=dna missing=? gap=-;
  matrix
    one   AACGTTAC
    two   AACGTTAC
    three AATGTCAC
    four  AGTGTCAG
    five  AGTG-CAG
    six   AGTG?CAT
  ;
end;
patternfreq;
exclude 8;
patternfreq;
weights 2.5: 1;
patternfreq;
set dataStorage=full;
begin data;
  dimensions ntax=4 nchar=2;
  format datatype=dna;
  matrix
    one AC
    two AC
    three AG
    four AG
  ;
end;
patternfreq;
quit;
