[ ToNEXUS names its output as every output command does: a relative toFile is
  taken in the folder of the file being executed (or the working folder when
  typed), never beside the foreign file, and a file of that name beside the
  foreign file is left alone.  The commands are on standard input. ]
