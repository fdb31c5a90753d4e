[ The commands of this case are in puzzle_errors.stdin: every refusal of the
  Puzzle command. ]
