[ The commands of this case are in automodel_errors.stdin (seven hominoid sequences, the
  tree from NJ): the refusals of AutoModel (no tree in
  memory, 858; no rate variant, 856; no criterion, 857; protein data) and of Autopartition (no tree,
  no character partition, no partition named, more subsets than all schemes can be evaluated for,
  no subset with an included character).
  The LScores after the refusals scores under the settings given before them. ]
