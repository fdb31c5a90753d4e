[ Export of standard data: an unordered multistate character left out of
  PHYLIP files and counted in the note, ordered ones recoded into two-state
  columns (polymorphic cells as b under msTaxa=variable), Hennig86 with
  separated recoded cells and its trailer, Hennig86 letters for the 11th and
  12th states, and translation refused for data that are not nucleotides. ]
execute exchange_files/export_standard.nex;
export format=PHYLIP file=~/s.phy charsPerLine=all;
!cat ~/s.phy
pset msTaxa=variable;
export format=PHYLIP file=~/v.phy;
!cat ~/v.phy
export format=RelPHYLIP file=~/u.phy ordPhylip=Unmodified unordPhylip=Unmodified;
!cat ~/u.phy
exclude 4;
export format=PHYLIP file=~/e.phy ordPhylip=Exclude unordPhylip=Exclude;
!cat ~/e.phy
include all;
export format=Hennig file=~/s.hng;
!cat ~/s.hng
export format=Nexus file=~/s.nex;
!cat ~/s.nex
execute exchange_files/export_twelve.nex;
export format=Hennig file=~/twelve.hng;
!cat ~/twelve.hng
export format=FASTA file=~/aa.fas translateToAA;
