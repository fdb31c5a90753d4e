set warnreset=no;
[Codons TTA AGT CGA TAA, then a codon with one gap, one of three gaps and one with a missing cell.]
begin data; dimensions ntax=3 nchar=21; format datatype=dna gap=- missing=?; matrix
t1 TTAAGTCGATAAA-G---TT?
t2 TTGAGCCGGTAGACGACGCTA
t3 CTAAGTAGATGAACG---TTR
; end;
dnarecode scheme=deg13 showMappings=no showGenCode=no;
export format=nexus file=out.nex replace; !cat out.nex
begin data; dimensions ntax=3 nchar=21; format datatype=dna gap=- missing=?; matrix
t1 TTAAGTCGATAAA-G---TT?
t2 TTGAGCCGGTAGACGACGCTA
t3 CTAAGTAGATGAACG---TTR
; end;
dnarecode scheme=degFull showMappings=no showGenCode=no;
export format=nexus file=out.nex replace; !cat out.nex
begin data; dimensions ntax=3 nchar=21; format datatype=dna gap=- missing=?; matrix
t1 TTAAGTCGATAAA-G---TT?
t2 TTGAGCCGGTAGACGACGCTA
t3 CTAAGTAGATGAACG---TTR
; end;
dnarecode scheme=degRY showMappings=no showGenCode=no;
export format=nexus file=out.nex replace; !cat out.nex
[The regier table does not depend on the genetic code; TTR becomes YTN, RAY NNN, TAN stays.]
begin data; dimensions ntax=2 nchar=12; format datatype=dna gap=- missing=?; matrix
t1 TTAAGTCGATAA
t2 TTRRAYTANCCC
; end;
dnarecode scheme=regier showMappings=yes showGenCode=no;
export format=nexus file=out.nex replace; !cat out.nex
[RY: the gap stays, the missing cell becomes M.]
begin data; dimensions ntax=2 nchar=6; format datatype=dna gap=- missing=?; matrix
t1 ACGT-?
t2 RYNMKA
; end;
dnarecode scheme=RY;
export format=nexus file=out.nex replace; !cat out.nex
[Codon schemes need a multiple of three characters; deleted taxa are refused.]
begin data; dimensions ntax=2 nchar=4; format datatype=dna; matrix
t1 ACGT
t2 ACGA
; end;
dnarecode scheme=deg13;
