[ SumTrees: 1000 trees, 600 of one topology, 250 and 129 of two others, 21 seen once (listed as one line). ]
begin taxa; dimensions ntax=8; taxlabels A B C D E F G H; end;
!echo "import itertools as I, random as R" > gen.py
!echo "c = [p for p in I.permutations('ABCDEFGH') if p[0] < p[1] and p[6] < p[7] and p < p[::-1]]" >> gen.py
!echo "s = ['(%s,%s,(%s,(%s,(%s,(%s,(%s,%s))))));' % p for p in c]" >> gen.py
!echo "a, b, d = '((A,B),(C,D),((E,F),(G,H)));', '((A,C),(B,D),((E,F),(G,H)));', '((A,B),(C,D),((E,G),(F,H)));'" >> gen.py
!echo "t = [a] * 600 + [b] * 250 + [d] * 129 + s[:21]" >> gen.py
!echo "R.Random(1).shuffle(t)" >> gen.py
!echo "w = lambda f, x: open(f, 'w').write(chr(10).join(x) + chr(10))" >> gen.py
!echo "w('st.tre', t); w('v.tre', [a, a] + s[:20]); w('u.tre', s[100:150])" >> gen.py
!echo "w('st.nex', ['#NEXUS', 'begin trees;'] + ['tree t = [&U] ' + x for x in t] + ['end;'])" >> gen.py
!python3 gen.py
set maxtrees=1000 increase=no;
gettrees file=st.tre mode=3 unrooted;
sumtrees;
[ The same trees summarized from the file: the data set's taxa are replaced by those of the trees. ]
sumtrees filename=st.nex;
[ 20 topologies seen once are listed in full. ]
gettrees file=v.tre mode=3 unrooted;
sumtrees;
[ 50 trees, all different: the unique-trees line; the consensus has only groups in more than 25 trees and compatible lower ones. ]
gettrees file=u.tre mode=3 unrooted;
sumtrees;
[ A file without a TREES block: error, and nothing changes. ]
!echo '#NEXUS' > none.nex
sumtrees filename=none.nex;
sumtrees filename=missing.nex;
contree / strict showTree=no;
quit;
