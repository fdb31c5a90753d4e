[ The commands of this case are in python_block.stdin: they write block.nex
  into the scratch folder and execute it there, so that its name shows as
  "~/block.nex" wherever the cases are checked out. ]
