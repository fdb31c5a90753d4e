[ The commands of this case are its start-up file, statefreq_dna.vornrc.
  Expected values from an independent computation (Python with SciPy 1.10.1:
  the same proportional allocation of R, expected counts per taxon, and
  scipy.stats.chi2.sf): alpha 0.41667 0.33333 0.25000, beta 0.41667 0.16667
  0.41667, gamma 0.19444 0.41667 0.38889, delta no sites; mean 0.34259
  0.30556 0.35185 (9.00 sites); overall 0.34722 0.30556 0.34722;
  Chi-square = 2.969740 (df=6), P = 0.81263509 with exact counts; with the
  expected counts held in single precision, as the program holds them, the
  same computation gives P = 0.81263508.  After deleting all taxa but one
  the test has zero degrees of freedom. ]
