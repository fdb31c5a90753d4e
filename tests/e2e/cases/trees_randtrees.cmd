begin data; dimensions ntax=4 nchar=11; format symbols="01"; matrix
A 00100000000
B 00010000000
C 11001000100
D 11000110011
; end;
randtrees fdClasses=1;
randtrees nreps=10 seed=3 scoreFile=s.txt fdClasses=20;
!cat s.txt
randtrees nreps=10 seed=3 fdType=barChart fdFile=d.txt;
!cat d.txt
randtrees nreps=20 seed=5 fdType=histogram fdClasses=3 fdFile=d.txt replace;
!cat d.txt
constraints ab = ((A,B));
hsearch enforce constraints=ab;
randtrees nreps=12 seed=5 fdType=barChart scoreFile=c.txt replace;
!sort c.txt -k2 | cut -f2 | uniq -c
hsearch enforce converse constraints=ab;
randtrees nreps=12 seed=5 fdType=barChart scoreFile=c.txt replace;
!sort c.txt -k2 | cut -f2 | uniq -c
quit;
