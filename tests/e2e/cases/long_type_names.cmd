[User-defined types, partition subsets and partitions with names of about 300
characters: the names are kept whole, name their objects, are listed whole, and a saved
assumptions file restores them.]
begin data;
  dimensions ntax=4 nchar=6;
  format symbols="012";
  matrix
    A 012012
    B 120120
    C 201201
    D 012210
  ;
end;
begin assumptions;
  usertype 'stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, as scored from the holotype' = 3
    0 1 2
    . 1 2
    1 . 1
    2 1 .;
  typeset *teeth = 'stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, as scored from the holotype': 1-2, ord: 3;
end;
begin sets;
  charpartition 'regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, second edition' = 'characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, following the revised definitions of the second edition': 1-3, 'characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, following the revised definitions of the second edition': 4-6;
  charpartition regions2 (vector) = 'characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, following the revised definitions of the second edition' 'characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, following the revised definitions of the second edition' 'characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, characters of the skull roof scored from the holotype and the referred specimens, following the revised definitions of the second edition' 'characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, following the revised definitions of the second edition' 'characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, following the revised definitions of the second edition' 'characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, following the revised definitions of the second edition';
end;
begin vorn;
  showusertypes 'stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, as scored from the holotype';
  ctype 'stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, as scored from the holotype': 4;
  cstatus;
  showcpartition 'regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, second edition';
  showcpartition regions2;
  [A subset named by partition and subset names together]
  exclude 'regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, second edition.characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, characters of the postcranial skeleton scored from the referred specimens only, following the revised definitions of the second edition';
  cstatus;
  include all;
  saveassum file=~/long_type_names.nex replace;
  assume typeset=AllUnord;
  execute ~/long_type_names.nex;
  cstatus;
  !grep -c 'stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, stepmatrix for the ordered tooth counts of the lower jaw, as scored from the holotype' ~/long_type_names.nex
  [By subset: the partition and subset names in the banners whole]
  beginbysubset charpartition='regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, regions of the skeleton as scored for the revised analysis of the basal members of the clade, second edition';
  endbysubset;
  quit;
end;
