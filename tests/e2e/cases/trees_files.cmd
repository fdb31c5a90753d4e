!printf '3\n(Alpha:0.1,Beta:0.2,(Gamma:0.3,Delta:4e-2):1.5E-1);\n(Alpha,(Beta,Gamma),Delta);\n((Alpha,Delta),Beta,Gamma);\n' > outtree
gettrees file=outtree;
savetrees file=o.tre format=nexus brlens=user replace; !grep "tree " o.tre
gettrees file=outtree from=2 mode=3;
savetrees file=o.tre format=nexus brlens=no replace; !grep "tree " o.tre
gettrees file=outtree to=1 mode=3 storebrlens=no;
gettrees file=outtree mode=3 storebrlens=yes unrooted;
savetrees file=o.tre format=newick brlens=user replace; !cat o.tre
!printf '#NEXUS\nbegin trees;\n translate 1 Alpha, 2 Beta, 3 Gamma, 4 Delta;\n tree a = [&R] ((1,2),(3,4));\nend;\nbegin trees;\n translate 1 Delta, 2 Gamma, 3 Beta, 4 Alpha;\n tree b = [&R] ((1,2),(3,4));\nend;\n' > two.tre
gettrees file=two.tre mode=3 allblocks;
savetrees file=o.tre format=altnexus replace; !grep "tree " o.tre
gettrees file=two.tre mode=3 allblocks=no;
!python3 -c "print('(' * 100000 + 'Alpha,Beta' + ')' * 100000 + ';')" > deep.tre
gettrees file=deep.tre mode=3 rooted;
savetrees file=o.tre format=newick brlens=no replace; !cat o.tre
!python3 -c "print('(' * 100000 + 'Alpha,Beta' + ')' * 99999 + ';')" > deep.tre
gettrees file=deep.tre mode=3;
savetrees file=o.tre replace; !cat o.tre
!printf '#NEXUS\nbegin trees;\n tree anc ancfunction = 5 5 6 6 6 0;\nend;\n' > anc.tre
gettrees file=anc.tre mode=3;
savetrees file=o.tre replace; !cat o.tre
!printf '#NEXUS\nbegin trees;\n tree bad ancfunction = 5 5 6 6 6 5;\nend;\n' > anc.tre
gettrees file=anc.tre mode=3;
savetrees file=o.tre replace; !cat o.tre
!printf '(Alpha,Beta,(Gamma,Delta));\n((Alpha,Gamma),Beta,Delta);\n' > con.tre
loadconstr file=con.tre;
loadconstr file=con.tre append;
delete Gamma;
begin trees; tree p = ((Alpha,Gamma),(Beta,Delta)); tree q = [&W 2] ((Alpha,Beta),Gamma,Delta); end;
savetrees file=o.tre format=altnexus treewts=no replace; !grep "tree " o.tre
treewts show;
quit;
