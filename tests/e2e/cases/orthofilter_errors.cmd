[ The commands of this case are in orthofilter_errors.stdin (eight taxa, four genes, in compact
  storage): OrthoFilter's refusals without a constraint, without a partition, with a partition not
  defined, and with removals asked for while the matrix is in compact storage; then a run that
  removes nothing (maxParaRem=0), which excludes every incompatible subset. ]
