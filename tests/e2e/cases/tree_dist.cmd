set warntree=no;
begin taxa; dimensions ntax=6; taxlabels A B C D E F; end;
begin trees;
tree t1 = [&U] ((A,B),(C,D),(E,F));
tree t2 = [&U] ((A,C),(B,D),(E,F));
tree t3 = [&U] ((A,B),(C,D),(E,F));
tree t4 = [&U] (A,B,C,D,E,F);
end;
treedist / showAll=no fd=no;
treedist / showAll fd refTree=9;
treedist 1-3 / refTree=0;
treedist all / refTree=1 errorRates;
treedist 1 3 / refTree=0 file=td.txt replace;
!cat td.txt
treedist 1 2 4 / refTree=2 file=td2.txt replace fd=no;
!cat td2.txt
treedist all / refTree=0 fd measure=matching;
treedist / measure=ABC;
treedist 3 / measure=rfSymDiff;
begin trees;
tree a = [&U] ((A:1,B:2):0.5,(C:1,D:1):0.25,(E:1,F:1):1);
tree b = [&U] ((A:1,B:2):0.5,(C:1,D:1.5):0.25,(E:1,F:1):1);
tree c = [&U] ((A:1,B:2):0.5,(E:1,F:1):0.25,(C:1,D:1):1);
end;
treedist all / measure=KF;
treedist all / measure=KF refTree=1;
treedist / refTree=0 measure=pathlength file=pl.txt replace;
!cat pl.txt
treedist / measure=pathlength plDistAlg=N3 fd=no;
treedist / measure=pathlength plDistAlg=N2 fd=no;
[The fast Robinson-Foulds distances of all pairs take a tree lacking taxa, with a warning.]
begin trees;
tree full = [&U] ((A,B),(C,D),(E,F));
tree partial = [&U] ((A,B),(C,D),E);
end;
treedist / measure=rfSymDiff fd=no;
[The other measures refuse it.]
treedist / measure=matching fd=no;
quit;
