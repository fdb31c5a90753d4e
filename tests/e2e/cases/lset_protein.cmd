#NEXUS
[ Amino-acid models: the predefined matrices by name, one substitution type
  and user frequencies of twenty states. ]
begin data;
	dimensions ntax=4 nchar=10;
	format datatype=protein;
	matrix
		alpha    ARNDCQEGHI
		beta     ARNDCQEGHL
		gamma    ARNECQEGHL
		delta    AKNECQEGHL
	;
end;
showmodels;
lset aaRMatrix=WAG aaFreq=intrinsic rates=gamma;
showmodels;
lset aaRMatrix=oneST aaFreq=equal rates=equal;
showmodels;
quit;
