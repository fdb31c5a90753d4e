[ A data file named on the command line, in a folder whose name has spaces and with
  letters outside ASCII in its name, is read. ]
