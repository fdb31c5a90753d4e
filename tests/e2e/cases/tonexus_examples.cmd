[ ToNEXUS on small files of every format: digits in PHYLIP rows, unequal
  FASTA sequences, mixed PIR kinds, GCG blocks, Hennig86 with and without a
  tree, tab-delimited states, an unbalanced polymorphism, MEGA counts that do
  not match, and FREQPARS allele frequencies read back.  The commands are on
  standard input. ]
