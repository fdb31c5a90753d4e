[ Files written by other programs convert and execute with the numbers of
  taxa and characters of their sources: strict PHYLIP interleaved and
  sequential, a full distance matrix written by PHYLIP dnadist 3.697, FASTA
  and interleaved relaxed PHYLIP written by Biopython 1.80, and GCG MSF,
  MEGA and NBRF/PIR written by EMBOSS seqret 6.6.0. ]
ToNEXUS format=PHYLIP fromFile=exchange_files/phylip_interleaved.phy toFile=~/a.nex interleaved;
execute ~/a.nex;
ToNEXUS format=PHYLIP fromFile=exchange_files/phylip_sequential.phy toFile=~/b.nex interleaved=no;
execute ~/b.nex;
ToNEXUS format=PHYLIP fromFile=exchange_files/dnadist_full.dist toFile=~/c.nex dataType=distance dmatrix=full;
!cat ~/c.nex
execute ~/c.nex;
ToNEXUS format=FASTA fromFile=exchange_files/biopython.fas toFile=~/d.nex dataType=nucleotide;
!sed -n '7,$p' ~/d.nex | cut -c1-60
execute ~/d.nex;
ToNEXUS format=RelPHYLIP fromFile=exchange_files/biopython_relaxed.phy toFile=~/e.nex interleaved;
execute ~/e.nex;
ToNEXUS format=GCG fromFile=exchange_files/emboss.msf toFile=~/f.nex;
execute ~/f.nex;
ToNEXUS format=MEGA fromFile=exchange_files/emboss.meg toFile=~/g.nex interleaved;
execute ~/g.nex;
ToNEXUS format=PIR fromFile=exchange_files/emboss.pir toFile=~/h.nex;
execute ~/h.nex;
quit;
