[ LScores and its score file on seven hominoid sequences and five trees with their own branch
  lengths (K80 with kappa 4, four gamma categories of shape 0.5, everything fixed):
  output suppressed with no file named is refused (920); "scorefile=" with replace writes a
  heading and one line per tree, append adds lines under a second heading; sortTrees orders
  the table and the file's lines; a second command without scoreFile writes no file; the
  site-likelihood form writes each tree line followed by one line per character, and the
  window shows each tree's site table; v1 and v2 differ only in the estimated rate fields,
  of which a fixed model has none. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7_five.tre storebrlens=yes;
lset userbrlens=yes nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores 1 / scorefile=~/scores.txt replace=yes;
!cat ~/scores.txt
lscores 2-5 / scorefile=~/scores.txt append=yes sorttrees=yes;
!cat ~/scores.txt
lscores 1 3 / displayout=no scorefile=~/quiet.txt scfileformat=v1;
!cat ~/quiet.txt
lscores 1 3;
!ls ~
exclude 21-232;
lscores 1-2 / sitelikes=yes scorefile=~/sites.txt replace=yes;
!cat ~/sites.txt
include all;
lscores all / aic aicc bic sorttrees=yes sitelikes=no;
lscores / displayout=no;
quit;
