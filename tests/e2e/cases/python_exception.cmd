[ The commands of this case are in python_exception.stdin. ]
