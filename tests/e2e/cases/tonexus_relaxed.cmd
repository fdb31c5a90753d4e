[ A relaxed PHYLIP matrix converted to NEXUS (the first line "#NEXUS" with a
  blank after it), shown and executed; then the file replaced when asked to. ]
ToNEXUS fromFile=exchange_files/relaxed.phy toFile=~/b.nex;
!grep -c '^#NEXUS $' ~/b.nex
!cat ~/b.nex
execute ~/b.nex;
ToNEXUS format=RelPHYLIP fromFile=exchange_files/relaxed.phy toFile=~/b.nex replace;
quit;
