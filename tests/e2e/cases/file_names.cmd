[ Files in a folder whose name has spaces and with non-ASCII letters in their names: the
  data read from one, trees saved to another, the matrix exported to a third and read
  again, and the trees read back and scored. ]
execute 'names with spaces/ñandú data.nex';
set criterion=parsimony;
alltrees;
savetrees file='names with spaces/árbol é.tre' replace;
export file='names with spaces/matriz ü.nex' format=nexus replace;
execute 'names with spaces/matriz ü.nex';
gettrees file='names with spaces/árbol é.tre';
pscores;
quit;
