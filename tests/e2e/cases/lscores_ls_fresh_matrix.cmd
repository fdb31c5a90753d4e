[ Least-squares starting branch lengths chosen straight after the matrix is read: the
  constant characters are not yet known then, and the matrix must not be taken as one without
  them (which would make the likelihoods conditioned on variability and refuse the setting).
  The starting score is that of the Jukes-Cantor least-squares lengths, as in
  lscores_ls_starting_lengths (1430.98689736). ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7.tre;
set criterion=likelihood;
lset nst=2 tratio=2 basefreq=empirical rates=equal initbrlen=ls logiter=yes maxpass=1;
lscores 1;
quit;
