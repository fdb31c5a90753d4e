[ LScores by the subsets of a character partition: each subset is scored and reported under its
  own heading and settings, a subset whose characters are all excluded is skipped, every score-file
  line starts with the subset (site lines with an empty field), and the exclusions in force before
  the command are in force after it.  Then storeAsWts: the character weights become the site
  likelihoods of the tree scored and stay. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7_five.tre storebrlens=yes;
lset userbrlens=yes nst=1 basefreq=equal rates=equal pinvar=0;
begin sets;
  charpartition parts = first: 1-6, middle: 7-200, last: 201-232;
end;
exclude 7-200;
lscores 1-2 / bypartition=parts scorefile=~/sub.txt;
!cat ~/sub.txt
lscores 2 / bypartition=parts sitelikes=yes scorefile=~/subsites.txt;
!cat ~/subsites.txt
lscores 1 / sitelikes=no;
include all;
exclude 11-232;
lscores 1 / storeaswts=yes;
cstatus;
lscores 1 / storeaswts=no;
quit;
