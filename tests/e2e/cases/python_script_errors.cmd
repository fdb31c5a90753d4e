[ The commands of this case are in python_script_errors.stdin. ]
