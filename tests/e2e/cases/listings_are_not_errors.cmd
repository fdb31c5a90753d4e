execute ?;
defaults ?;
log ?;
quit;
