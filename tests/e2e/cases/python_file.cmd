[ The commands of this case are in python_file.stdin: the script and the
  file that runs it lie in a subfolder, where the script is looked for. ]
