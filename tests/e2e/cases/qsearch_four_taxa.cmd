[Four taxa: no method runs; of three equally heavy resolutions the first,
 PQ|RS, is returned, and no time is shown.]
begin taxa; dimensions ntax=4; taxlabels P Q R S; end;
begin quartets; qlist 1,2|3,4 1,3|2,4 1,4|2,3; end;
qsearch nthreads=1;
[the heaviest wins]
begin quartets; qlist 1,2|3,4 1,3|2,4:3 1,4|2,3; end;
qsearch method=WO;
