[ PairDiff in both formats: counts of nucleotide pairs, proportions differing, apparent ti/tv ratios, the table after ambiguous sites are spread, weights with fractions, and RY-coded data.
  The commands are on standard input; the data are the start-up file,
  dist_pairdiff.vornrc, shown as "~/.vornrc". ]
