[ ClockChecker by subsets of a character partition (the three codon positions of the first 300
  sites and the rest) on one rooted tree: a row per subset with its own fits, the linked total
  (all subsets together) and the unlinked total (the sums, every count times the 4 subsets); with
  exclude=LRT the subsets whose clock is rejected (P below 0.05) are excluded at the end, and the
  run says how many sites stay. ]
execute lik/primates12.nex;
gettrees file=lik/primates12_rooted.tre;
lset userbrlens=no nst=1 basefreq=equal rates=equal pinvar=0;
charpartition codons = first:1-300\3, second:2-300\3, third:3-300\3, rest:301-898;
set outwidth=104;
clockchecker partition=codons exclude=lrt;
quit;
