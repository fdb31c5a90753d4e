[ Export of a DNA matrix in every format, wrapped at five characters a line,
  sequential and interleaved; the notes about state sets written as missing. ]
execute exchange_files/export_dna.nex;
export format=PHYLIP file=~/x.phy charsPerLine=5;
!cat ~/x.phy
export format=PHYLIP file=~/i.phy interleaved replace;
!cat ~/i.phy
export format=RelPHYLIP file=~/r.phy interleaved=no charsPerLine=all;
!cat ~/r.phy
export format=FASTA file=~/f.fas charsPerLine=5;
!cat ~/f.fas
export format=Nexus file=~/n.nex interleaved;
!cat ~/n.nex
export format=Nexus file=~/t.nex nexusBlocks=taxaChar interleaved=no charsPerLine=all;
!cat ~/t.nex
export format=MEGA file=~/m.meg;
!cat ~/m.meg
export format=Text file=~/t.txt;
!cat ~/t.txt
export format=TabText file=~/tt.txt;
!cat ~/tt.txt
export format=Hennig file=~/h.hng;
!cat ~/h.hng
export format=FASTA file=~/aa.fas translateToAA;
!cat ~/aa.fas
export format=FASTA file=~/dos.fas lineBreaks=DOSWindows;
!od -c ~/dos.fas | head -3
quit;
