begin taxa; dimensions ntax=5; taxlabels A B C D 'E e'; end;
begin trees; tree blank = [&U] (A B,C, D 'E e'); tree commas = [&U] (A,,B,C,D,E_e); end;
savetrees file=r1.nwk format=newick brlens=no replace; !cat r1.nwk
begin trees; tree ranges = (1-3,4); tree reversed = (3-1,4,5); end;
savetrees file=r2.tre format=nexus replace; !grep "tree " r2.tre
begin trees; tree one = [&U] (1,2,(3,4)); tree label = [&U] ((A,B)0.95:0.1,C,(D,'E e')lab); tree outer = [&U] (((A,B)),C,D,'E e'); end;
savetrees file=r3.tre format=nexus replace; !grep "tree " r3.tre
savetrees file=r3.nwk format=newick replace; !cat r3.nwk
begin trees; tree w = [&W 1/3] [&U] ((A,B),(C,D)); utree x = [&W 2] ((A,C),(B,D)); end;
treewts show;
begin trees; utree two = (A,B); end;
begin trees; tree rep = (A,B,A); end;
begin trees; tree zero = [&W 1/0] (A,B,C); end;
begin trees; tree neg = [&W -1] (A,B,C); end;
begin trees; tree none = [&W] (A,B,C); end;
begin trees; tree half = [&W 1/] (A,B,C); end;
begin trees; tree open = (A,(B,C); end;
begin trees; tree extra = (A,(B,C))); end;
begin trees; tree tip = A; end;
begin trees; tree empty = ; end;
begin trees; tree hollow = (A,(),B); end;
begin trees; tree len = (A:x,B,C); end;
begin trees; tree unknown = (A,B,Q); end;
begin trees; tree fmt xyz = (A,B,C); end;
begin trees; tree good = [&U] (A,B,C); tree mixed = [&R] (A,B,C); end;
treewts show;
begin trees; tree small = [&U] (A:1e-3,B:1,C:1); end;
savetrees file=r5.nwk format=newick brlens=user replace; !cat r5.nwk
begin trees; tree small = [&U] (A:1E-3,B:1,C:1); end;
savetrees file=r5.nwk format=newick brlens=user replace; !cat r5.nwk
begin trees; tree twoplaces = [&U] (A:1.250,B:1,C:1); end;
savetrees file=r5.nwk format=newick brlens=user replace; !cat r5.nwk
quit;
