#NEXUS
[A command file named on the command line runs before the first prompt.]
begin vorn;
  time;
  pwd;
end;
