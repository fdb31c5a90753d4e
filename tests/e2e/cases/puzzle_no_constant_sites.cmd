[ Nucleotide data without constant sites count as conditioned on character
  variability under condvar=auto, but their likelihoods are not divided by
  anything: Puzzle's approximate quartets (least-squares lengths, no
  optimisation) are the same as with condvar=no, and differ from exact
  ones. ]
begin data; dimensions ntax=8 nchar=40; format datatype=dna; matrix
t1 TGGCCAGTAGATCTTCCCAACATAGCCTAGCTGGACATAT
t2 TCACTAAACCGAACAATCTATCACCAAGCGAATCCAGAGA
t3 GTCTCATGATACCTGGAGGAAATTTGCATCATGGCGCGAA
t4 CGCACAAATCTGAGGCTGCAGAATTCTCGTGAAGCCACCA
t5 CCTTTACTGAATGAGACCAATTATAAGCTCGTCAAATTAA
t6 CACAAAGTTAAGAGATTCTTCAGCTCCCAAAAAAGAATCG
t7 ACAGCATGAATAGTGCAGCGACGTAGAAGTCTGTGTTCAG
t8 GTTTTTCGTAGACGACCGCAGTTCGAATTCGATAGCACAG
;
end;
set criterion=likelihood warnreset=no warntree=no;
lset nst=1 basefreq=equal rates=equal pinvar=0;
puzzle / nPuzzles=200 seed=1 treefile=~/auto.tre replace showTree=no grpFreq=no;
lset condvar=no;
puzzle / nPuzzles=200 seed=1 treefile=~/no.tre replace showTree=no grpFreq=no;
!grep "tree puzzle" ~/auto.tre > ~/a.txt; grep "tree puzzle" ~/no.tre | cmp ~/a.txt - && echo same trees
lset condvar=auto;
puzzle / nPuzzles=200 seed=1 useApproxLim=no treefile=~/exact.tre replace showTree=no grpFreq=no;
!grep "tree puzzle" ~/exact.tre | cmp -s ~/a.txt - || echo exact trees differ
quit;
