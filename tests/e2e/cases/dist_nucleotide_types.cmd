[ Distances of seven primate and mammal mtDNA sequences (232 sites) under every closed-form type, their gamma forms, ti/tv splits and invariant-site removal.
  The commands are on standard input; the data are the start-up file,
  dist_nucleotide_types.vornrc, shown as "~/.vornrc". ]
