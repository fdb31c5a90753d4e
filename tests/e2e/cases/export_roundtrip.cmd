[ Round trips.  The files in exchange_files/roundtrip_* are what Export
  writes for the alignment of biopython_relaxed.phy (7 taxa, 232 sites), and
  independent readers read them with the source's names and cells:
    Biopython 1.80 AlignIO.read: roundtrip_rt_strict.phy as "phylip" (names
      cut to 10 characters, blanks for underscores: "Bos taurus", ...),
      roundtrip_rt_relaxed.phy as "phylip-relaxed", roundtrip_rt.fas as
      "fasta" and roundtrip_rt.nex as "nexus": 7 x 232, every sequence equal
      to the source's, names equal to the source's;
    R ape 5.7: read.dna(roundtrip_rt_relaxed.phy, format="sequential") and
      read.FASTA(roundtrip_rt.fas) equal read.dna(source,
      format="interleaved") cell for cell, with the source's names.
  This case checks that Export still writes exactly those files, and that
  exporting, importing and exporting again gives the same file. ]
ToNEXUS format=RelPHYLIP fromFile=exchange_files/biopython_relaxed.phy toFile=~/src.nex interleaved;
execute ~/src.nex;
export format=PHYLIP file=~/rt_strict.phy charsPerLine=all interleaved=no;
export format=RelPHYLIP file=~/rt_relaxed.phy;
export format=FASTA file=~/rt.fas charsPerLine=60;
export format=Nexus file=~/rt.nex charsPerLine=all;
cd exchange_files;
!cmp ~/rt_strict.phy roundtrip_rt_strict.phy && echo same strict PHYLIP
!cmp ~/rt_relaxed.phy roundtrip_rt_relaxed.phy && echo same relaxed PHYLIP
!cmp ~/rt.fas roundtrip_rt.fas && echo same FASTA
!cmp ~/rt.nex roundtrip_rt.nex && echo same NEXUS
ToNEXUS format=RelPHYLIP fromFile=~/rt_relaxed.phy toFile=~/back.nex interleaved=no;
execute ~/back.nex;
export format=RelPHYLIP file=~/again.phy;
!cmp ~/rt_relaxed.phy ~/again.phy && echo same after export, import and export
quit;
