[ ShowMatrix: a matrix wider than the line in blocks with " (continued)"; a missing cell shown as "?"; a gap; an ambiguous cell shown by its equate symbol, and with cmShowEq off spread over lines with brackets when msTaxa is variable or stacked without them otherwise; excluded characters left out of the columns, then shown with showExcluded and marked on the status lines with cmCstatus; column width 2; every character excluded. MissData: the per-taxon summary (excluded characters counted), the tables of a character partition, the threshold met by 18 of 20 entries and failed by fewer, cstatusOnly output, an unknown partition, exclusion of the incomplete subsets and the message when every subset is complete. ]
#NEXUS
begin data;
  dimensions ntax=10 nchar=130;
  format datatype=dna missing=? gap=-;
  matrix
  Aus                CCGTAATGCCTTTCCCTAACAGAGTTTTTCGAACTCGTGTTGTCGAGCGACGGAATTAGATCAGTTAAATGGCAGAAAACTGGCAGGGCTTTTAGTCGTGGGATGATCAGTGGGTAAAGGTGGCGCGGGG
  Bus                TAAR?-GCGCTAAGGCTCAGCTGCAACGCGGAGCTGGTGTGTTATCCATTCATGGCAGACAACTAATACGCATAAGCGTAGCCAACCGCATTAGCGTATGAACAAAATAATGCGAGTTGGGCGTACATAC
  Cus_longer_label   AGT{AC}ATAGTGTTTACCGATCTCAGGGATATAGAATCCTAAATCAGAAATGGAACAAAGCACCCTTGGTGTATCTCTTCTCCATTTCCGCCGCGTGCGAGTTCCGCGTCTTCTATATATCCACGCCGCCAG
  Dus                CAG(AG)TAAAAGGAGTGAAGGTTTACTTCGAGATATGAGGTGGAGATGAGCCCGTAACGTGCTTGCAACTGAGGTACATGCGGTTAGTACGAAACCTTCCTCCCCGGGATTTGGTGTACAACTCTCCCATAG
  Eus                CCTAAAGCATAGGGGCAAAGCACTCTGAATACCTTTATCTGATTTTCTAGGGTGTCACGGCTCCCACTCACACTTCAATTGTAACTATTACCATTCCGAG????????????????????AACATACGCT
  Fus                GTGATGTAGCTATGTCTGCGTTCTTGGCTTACCATAAGCAATTGGAACTAGGATACCACCAACGCCTGCTCAAAAACGAATTCATGTTAGTTCAATGAGG????????????????????CTTGCTTTTA
  Gus                GACAACGATACCGTTAGTCGCATGTTACCTGTGCTGTTCGGGATGGGCAACCACAACTGGATCCAGTGAATGGCTTGGAATACCCTGCGACAATATTTGC???CATGTTGGTGCGCATTCTGAGATCGGA
  Hus                TAGATTCGGCTTGAGCAGGTGACTGTATCCAAAAGATGTTGGACCTCCCCTTACTACCGCCCACCTATTCAGACACGCTGACAGCTCAGTAGTAGTTTGT??TCGCGCGGCCAATCAACATGGATTGCCG
  Ius                TGGGGGGGGCACGCGTGTCTGCTAATTGACTTCAGCATATTGAGGGTTGATCGCAGAACACGTGCAAGTGCTGATCTCGGCACATAGTATCTGCTCTGTGAAATGAAGTTAGTCGCTAAACACCTTGGTC
  Jus                CGGCGGGCTATGCTCCATATCGCAGTCTACTGTCCGGGGAGACCGTCCCTCCGCCTTCGTGAATTACGTTCTTGTTCATGCGAGCGTCTGTAGCAGGGTGATGTTGCCGCTAGCGTCTTCTGAATCCCAA
  ;
end;
begin sets;
  charpartition parts = first: 1-100, middle: 101-120, last: 121-130;
  charpartition halves = one: 1-65, two: 66-130;
end;
showmatrix;
showmatrix / cmShowEq=no;
pset msTaxa=variable;
showmatrix / cmShowEq=no;
pset msTaxa=uncertain;
exclude 2 7-9;
showmatrix / cmShowEq=yes;
showmatrix / showExcluded=yes cmCstatus=yes cmColWidth=2;
include all;
missdata;
missdata / partition=parts;
missdata / partition=parts threshold=85;
missdata / partition=parts output=cstatusOnly;
missdata / output=full;
missdata / partition=halves exclude=yes;
missdata / partition=parts exclude=yes threshold=90;
cstatus;
exclude all;
showmatrix;
showmatrix / showExcluded=yes;
missdata / partition=nosuch;
quit;
