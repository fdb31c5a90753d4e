[ DSet: the note on the retired options, the checks of pInvar, shape and class.
  The commands are on standard input; the data are the start-up file,
  dist_dset_options.vornrc, shown as "~/.vornrc". ]
