[A morphological matrix with the features of published ones: quoted taxon names with
punctuation, long character and state labels, polymorphic and uncertain cells, gaps, and
sets with long names.]
begin taxa;
  dimensions ntax=5;
  taxlabels
    Outgroup_taxon
    'Megalosaurus bucklandii (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Sla'
    'Allosaurus fragilis (UUVP 6000, cast)'
    'Sinraptor dongi'
    'Taxon with ''quotes'' & (parentheses)';
end;
begin characters;
  dimensions nchar=6;
  format symbols="0123" missing=? gap=-;
  charstatelabels
    1 'maxilla, antorbital fossa, ventral margin of the external antorbital fenestra formed by a laterally everted ridge that continues posteriorly onto the jugal maxilla, antorbital fossa, ventral margin of the external antorbital fenestra formed by a laterally everted ridge that continues posteriorly onto the jugal maxilla, antorbital fossa, ventral margin of the external antorbital fenestra formed by a laterally everted ridge that continues posteriorly onto the jugal maxilla, antorbital fossa, ventr' / absent 'present as a narrow shelf that is visible in lateral view and extends the full length of the fenestra, overhanging the alveolar margin present as a narrow shelf that is visible in lateral view and extends the full length of the fenestra, overhanging the alveolar margin present as a narrow shelf that is visible in lateral view and extends the full length of the fenestra, overhanging the alveolar margin present as a narrow shelf that is visible in lateral view and extends the full length of the fe',
    2 'dentary, number of teeth' / 'fewer than 12' '12 to 16' 'more than 16',
    3 premaxilla_shape / rounded pointed 'present as a narrow shelf that is visible in lateral view and extends the full length of the fenestra, overhanging the alveolar margin present as a narrow shelf that is visible in lateral view and extends the full length of the fenestra, overhanging the alveolar margin present as a narrow shelf that',
    4 'quadrate, pneumatic foramen' / absent present,
    5 'maxilla, antorbital fossa, ventral margin of the external antorbital fenestra formed by a laterally everted ridge that continues posteriorly onto the jugal maxilla, antorbital fossa, ventral margin of (second)' / 'present as a narrow shelf that is visible in lateral view and extends the full length of the fenestra, overhanging the alveolar margin present as a narrow shelf that is visible in lateral view and ext' b c d,
    6 'ilium, preacetabular process' / absent present
  ;
  matrix
    Outgroup_taxon                         0 0 0 0 0 0
    'Megalosaurus bucklandii (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Sla'                       1 (0 1) 2 ? - 1
    'Allosaurus fragilis (UUVP 6000, cast)' 1 2 {12} 1 3 0
    'Sinraptor dongi'                      ? 1 1 - (0 3) 1
    'Taxon with ''quotes'' & (parentheses)' 0 {01} 0 1 2 ?
  ;
end;
begin sets;
  charset 'cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the sn' = 1 3-4;
  taxset 'cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the sn taxa' = 2-4;
  charpartition 'by region: cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the refer' = skull: 1-3, postcranium: 4-6;
end;
[Every cell reads as written; the long names are kept whole and name their objects.]
showmatrix;
cstatus full;
exclude 'cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the sn';
include all;
delete 'cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the snout and palate scored from the referred specimens only, following the revised definitions cranial characters of the sn taxa';
undelete all;
outgroup 'Megalosaurus bucklandii (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Slate, (holotype and referred material from the Stonesfield Sla';
showcpartition;
[Trees keep the long names: saved with and without a TRANSLATE table and read back.]
hsearch;
savetrees file=long_labels_saved.tre replace;
savetrees file=long_labels_saved2.tre format=altnexus replace;
gettrees file=long_labels_saved.tre;
gettrees file=long_labels_saved2.tre mode=7;
pscores all;
quit;
