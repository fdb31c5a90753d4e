[ Export with every taxon deleted: each format, interleaved or not, is refused
  with an error and writes no file (an interleaved matrix of no rows used to
  start block after block for ever); restored taxa export again.
  The commands are on standard input; the data are the start-up file,
  export_no_taxa.vornrc. ]
