[ Trees other programs write are read with the splits they hold, and the
  trees this program writes are read by independent readers with the same
  splits and lengths.

  Foreign files in trees_files/: phylip_outtree (PHYLIP 3.697 dnapars on
  /work/shared/data/phylip-dna.phy), fasttree.nwk (FastTree 2.1.11 -nt on the
  same alignment: support values as node labels), mrbayes_style.nex
  (TRANSLATE, [&U]/[&R], [&prob=...] and [&lnP=...] annotations, lengths in
  exponent form with e and E).  DendroPy 4.5.2 read each foreign tree and the
  Newick line printed below for it (both unrooted): symmetric difference 0
  and equal lengths on all 12 splits, for all four trees.

  Files this program writes (trees_files/rt_*, checked below to be written
  byte for byte again), as the independent readers read them:
    DendroPy 4.5.2 (TreeList.get, nexus and newick):
      rt_unrooted.tre, rt_unrooted.nwk: tree 1 tips Homo sapiens 0.125,
        Pan (chimp) 0.25, D'Arcy 1.5, Gorilla gorilla 0.001, x,y 2, Pongo 3;
        clades {D'Arcy,Gorilla gorilla} 0.5, {Pongo,x,y} 0.75,
        {D'Arcy,Gorilla gorilla,Pongo,x,y} 0.0625 (the Newick file names
        Pan chimp and xy: its labels drop parentheses and commas);
        tree 2 tips 1 2 3 5 6 7 as given, clades {D'Arcy,Pan (chimp)} 4,
        {Gorilla gorilla,Pongo,x,y} 9, {Pongo,x,y} 8.
      rt_rooted.tre: rooted; tree 1 as above with Homo sapiens 0.1 and the
        clade of all but Homo sapiens 0.025; tree 2 Homo sapiens 0.8 and the
        clade of all but Homo sapiens 0.2 (the outgroup root splits the
        basal branch 1 into 0.8 and 0.2).
      rt_nolengths.nwk: the same splits, no lengths.
    Biopython 1.80 (Bio.Phylo.parse): the same splits and lengths for every
      file; NEXUS labels keep their quotes ('D''Arcy', 'x,y') and
      underscores, and the Newick label 'D''Arcy' is read as Arcy.
    R ape 5.7 (read.nexus, read.tree): the same splits and lengths for the
      NEXUS files (labels DArcy, xy: ape drops quotes and commas);
      read.tree reads the quoted Newick label 'D''Arcy' as NA, with the
      same splits for the other tips. ]
begin taxa; dimensions ntax=7; taxlabels Bovine Mouse Gibbon Orang Gorilla Chimp Human; end;
gettrees file=trees_files/phylip_outtree unrooted;
savetrees file=~/a.nwk format=newick brlens=user replace; !cat ~/a.nwk
gettrees file=trees_files/fasttree.nwk unrooted;
savetrees file=~/a.nwk format=newick brlens=user replace; !cat ~/a.nwk
gettrees file=trees_files/mrbayes_style.nex to=1 mode=3;
savetrees file=~/a.nwk format=newick brlens=user from=1 to=1 replace; !cat ~/a.nwk
gettrees file=trees_files/mrbayes_style.nex from=2 mode=3;
savetrees file=~/a.nwk format=newick brlens=user replace; !cat ~/a.nwk
begin taxa; dimensions ntax=6; taxlabels 'Homo sapiens' 'Pan (chimp)' 'D''Arcy' Gorilla_gorilla 'x,y' Pongo; end;
begin trees;
  tree 'first tree' = [&U] ('Homo sapiens':0.125,'Pan (chimp)':0.25,(('D''Arcy':1.5,Gorilla_gorilla:0.001):0.5,('x,y':2,Pongo:3):0.75):0.0625);
  tree second = [&U] ('Homo sapiens':1,('Pan (chimp)':2,'D''Arcy':3):4,(Gorilla_gorilla:5,('x,y':6,Pongo:7):8):9);
end;
savetrees file=~/rt_unrooted.tre format=nexus brlens=user replace;
savetrees file=~/rt_unrooted.nwk format=newick brlens=user replace;
savetrees file=~/rt_nolengths.nwk format=newick brlens=no replace;
roottrees;
savetrees file=~/rt_rooted.tre format=nexus brlens=user replace;
cd trees_files;
!sed -e 's/Treefile saved .*]/Treefile saved]/' -e 's/^>Data file = .*/>Data file = (the case)/' ~/rt_unrooted.tre | cmp - rt_unrooted.tre && echo same NEXUS unrooted
!sed -e 's/Treefile saved .*]/Treefile saved]/' -e 's/^>Data file = .*/>Data file = (the case)/' ~/rt_rooted.tre | cmp - rt_rooted.tre && echo same NEXUS rooted
!cmp ~/rt_unrooted.nwk rt_unrooted.nwk && echo same Newick
!cmp ~/rt_nolengths.nwk rt_nolengths.nwk && echo same Newick without lengths
gettrees file=rt_unrooted.tre mode=3;
savetrees file=~/again.nwk format=newick brlens=user replace;
!cmp ~/again.nwk rt_unrooted.nwk && echo same after reading back
quit;
