set warntree=no;
begin taxa; dimensions ntax=12; taxlabels t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11 t12; end;
begin trees; tree k = [&U] (t1,t2,(t3,t4,t5,t6,t7,t8,t9,t10,t11,t12)); end;
generatetrees all nonbinary;
generatetrees all nonbinary=no;
quit;
