[ The commands of this case are in python_block_eof.stdin. ]
