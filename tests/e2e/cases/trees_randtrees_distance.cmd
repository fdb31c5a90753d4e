[ RandTrees under the distance criterion.  The first distances are additive on ((A,B),(C,D)): that quartet
  fits exactly (score 0).  Worked by hand for ((A,C),(B,D)) (the same for ((A,D),(B,C))): the least-squares
  lengths are A 2.5, C 2.5, B 3.5, D 5.5 and an internal branch of -1.5, leaving residuals -1.5, 1.5, 1.5,
  -1.5 on AB, AD, BC, CD: a score of 9 when negative lengths are allowed; set to zero (the factory setting),
  the residuals are -3, 0, 0, -3: a score of 18.  Real scores are tallied in a histogram even when a bar
  chart is asked for, so fdClasses=1 is 539.  On six taxa every random tree's score is the DScores fit of
  one of the 105 trees (all 100 distinct fits are drawn with this seed), the lowest class of the histogram
  is the best of the 105 fits, and the trees in memory are left as they were.  A brute-force fit of the
  105 trees in numpy 1.24.2 (lstsq on the path design matrix, negative lengths then set to zero, residual
  sum of squares over the 15 pairs) gives the same 100 values to 5 decimals, 8.48611 to 184.44444.  Likelihood scores need
  characters (error 754: these are distances only); a number of trees whose scores cannot be held is refused before anything is printed. ]
begin distances; dimensions newtaxa ntax=4; format triangle=lower diagonal labels=left; matrix
A 0
B 3 0
C 5 6 0
D 8 9 5 0
; end;
set criterion=distance;
randtrees nreps=30 seed=7 scoreFile=s.txt fdClasses=4;
!sort -k2 s.txt | cut -f2 | uniq -c
dset negBrLen=allow;
randtrees nreps=30 seed=7 fdType=barChart fdFile=d.txt;
!cat d.txt
dset negBrLen=setZero;
randtrees fdClasses=1 fdType=barChart;
begin distances;
dimensions newtaxa ntax=6; format triangle=lower diagonal labels=left; matrix
A 0
B 4 0
C 7 6 0
D 9 8 5 0
E 10 9 7 3 0
F 8 11 6 7 6 0
; end;
set maxtrees=200;
generatetrees all;
dscores all / scoreFile=ds.txt displayOut=no;
randtrees nreps=499 seed=2 scoreFile=s.txt replace fdClasses=10;
!cut -f2 s.txt | sort -u > r.txt; awk 'NR > 1 { printf "%.5f\n", $2 }' ds.txt | sort -u > a.txt; wc -l < a.txt; diff r.txt a.txt && echo "same scores"
sorttrees;
dscores 1;
set criterion=likelihood;
randtrees nreps=3;
set criterion=distance;
randtrees nreps=2000000000;
quit;
