[ RandTrees with an included ancestor: the random trees are rooted at the ancestor "zero" and scored so.
  AllTrees gives the exact distribution of all 945 rooted trees (25 to 43, mean 39.37); the 499 random
  ones lie within it (28 to 43, mean 39.61).  Without the ancestor the 105 unrooted trees give 24 to 42
  (mean 37.43) and 400 random ones 24 to 42 (mean 37.28). ]
begin data;
	dimensions ntax=6 nchar=24;
	format datatype=standard symbols="01";
	matrix
		t0 000100100101010010101100
		t1 000010000010000000010100
		t2 101010011010000101010000
		t3 000100100001011010001101
		t4 010001100000100000001110
		t8 100010010010000100010000
	;
end;
ancstates *zero = 0: all;
alltrees includeanc fd=barchart;
randtrees includeanc nreps=499 seed=1 fdType=barChart;
alltrees includeanc=no fd=barchart;
randtrees nreps=400 seed=1 fdType=barChart;
quit;
