begin taxa; dimensions ntax=5; taxlabels Alphabetical_taxon Beta_ 1abc 'd-e f' E; end;
begin trees; tree one = [&U] (1,2,(3,4,5)); tree two = [&U] (1,(2,3),(4,5)); tree three = [&U] ((1,2),3,(4,5)); end;
savetrees file=w.phy format=phylip replace; !cat w.phy
savetrees file=w.hen format=hennig replace; !cat w.hen
savetrees file=w.fp format=freqpars replace; !cat w.fp
savetrees file=w.nwk format=newick replace; !cat w.nwk
savetrees file=w.tre format=altnexus treewts replace; !grep "tree " w.tre
savetrees file=w.tre format=nexus treewts=no taxablk from=2 to=3 replace; !sed -e '/Treefile saved/d' w.tre
savetrees file=w.tre format=nexus taxablk=no trees=firstonly append; !sed -e '/Treefile saved/d' w.tre
savetrees file=w.tre trees=all from=3 to=2 replace;
begin trees; tree u = [&U] (1,2,(3,(4,5))); end;
savetrees file=w.tre format=nexus treewts prefix=pre replace; !grep "tree " w.tre
begin trees; translate a 1abc, b Beta_, c E, d Alphabetical_taxon, e 'd-e f'; tree named = [&U] (A,b,(c,(D,e))); end;
savetrees file=w.tre format=nexus treewts=no root replace; !grep "tree " w.tre
savetrees file=w.tre brlens=user;
usertree u (1,2,(3,(4,5)));
savetrees file=w.tre root=no replace; !grep "tree " w.tre
savetrees file=w.tre prefix=pre replace; !grep "tree " w.tre
savetrees file=w.tre brlens=yes;
cleartrees;
savetrees file=w.tre;
quit;
