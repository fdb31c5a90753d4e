[ ToNEXUS refusals and failures: missing file options, a reader's error
  (the output file left as it was, no new file made), a foreign file or
  an output folder that does not exist, empty and record-less FASTA files,
  and the invalid-symbol warning of the PHYLIP reader.  The commands are on
  standard input. ]
