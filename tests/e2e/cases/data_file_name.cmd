[ The commands of this case are in data_file_name.stdin: they write data.nex
  into the scratch folder and execute it, so that its path shows as
  "<SCRATCH>/data.nex" wherever the cases are checked out. ]
