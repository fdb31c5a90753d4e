[ The commands of this case are in python_nested_namespace.stdin: a script
  runs a file whose script sets a name of the same spelling; the caller's
  name keeps its value, and names of top-level scripts persist. ]
