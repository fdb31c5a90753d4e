#NEXUS
[ A heuristic search under threshold scores measures each character from
  its minimum length: it finds the optimum that the exhaustive search finds,
  and reports the score that PScores gives its tree. ]
begin data;
	dimensions ntax=13 nchar=20;
	format datatype=dna;
	matrix
		t01  ATATCACAGTCTACACTGCT
		t02  GGATCGCAGTCAACACTGCT
		t03  GGACCACAGTGTACACGGCT
		t04  GAATCACTGTCTACACTGTT
		t05  GTATCACAGTCTATACTGTT
		t06  GGATCACAGTCTACACTGGT
		t07  GGATCACAGTTTACAGTGCT
		t08  GTATCACTGCCTACCCTGCT
		t09  CGATCACAGTCTACACTTCT
		t10  GTATCACAATCTACACTGCT
		t11  GGGTCAGAGTTTCCGCTTCG
		t12  GGATCACAGTCTACACGGCC
		t13  TGATCACAGTCTACTCTGCT
	;
end;
begin vorn;
	delete 9-13;
	pset threshold=1;
	hsearch;
	pscores 1;
	alltrees fd=none;
	quit;
end;
