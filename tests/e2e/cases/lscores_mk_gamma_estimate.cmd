[ Standard (Mk) data with an estimated gamma shape, and an estimated proportion of invariable sites:
  the Brent step of the shape read past the rate categories of the conditioned (Mkv) evaluation.
  Random matrices of 8 taxa, 40 characters, every one variable (condVar=auto conditions them), of 2
  and 32 states, on a tree with fixed branch lengths.  Peer: IQ-TREE 2.0.7 "-st MORPH -te tree -blfix":
  32 states MK+ASC+G4 -lnL 1141.2277 (shape at its lower bound there, 0.02; here lower still, on a
  flat surface), MK+G4+I 1196.6854 (shape 0.02, pinv 0; at this program's better optimum,
  MK+G4{1e10}+I{0.8299}, 1189.5649); 2 states MK+ASC+G4 220.2208 (shape 0.0738), MK+G4+I 241.9962
  (pinv 0, shape 998; here 241.9794).  Conditioned likelihoods admit no invariable sites: an error ends the file. ]
begin data; dimensions ntax=8 nchar=40; format datatype=standard symbols="0123456789ABCDEFGHIJKLMNOPQRSTUV" missing=?; matrix
t0 PCIT4J0RIUJ9AUVL9R34EH541LR4PV377E78IS9B
t1 BQA4D26O4H37P80R5KVVMN38I9IEG4FGI8FNTOB8
t2 1L5257TFOTUK61O39RE75VD8OMFILMOO8MIRN2DB
t3 P4622BCC2VUM0RUJRKTT6C9A4NOU9G7HAIF2U2MN
t4 K31TU97KITFA2C1E5PNJBTNI4TAFBD2RH0T3SQA2
t5 2M64FV5U3F3VP33GQSJ32CBPCE5K65A4D1SMVRO8
t6 0JSE78JU5GPK885UF5RFH3VF3CIN64QKO0I81S91
t7 3RH6O8K4JA8GVKI2411738MRG1ER8NCLM0AA6HA9
;
end;
begin trees; tree t = [&U] (t0:0.3,t1:0.4,((t2:0.2,t3:0.1):0.1,((t4:0.2,t5:0.3):0.05,(t6:0.1,t7:0.2):0.1):0.1):0.1); end;
set criterion=like;
lset userbrlens=yes precision=double rates=gamma shape=estimate pinvar=0 mkstatespace=fixed;
lscores 1;
lset condvar=no genfreq=equal pinvar=estimate;
lscores 1;
begin data; dimensions ntax=8 nchar=40; format datatype=standard symbols="01" missing=?; matrix
t0 1101000011010000110100010000000011000011
t1 0110010110101111101100101101110100000111
t2 1101101001101101110001100010011110001100
t3 0100110011010111111110010110011101011111
t4 1100111111111111011100011101011100010000
t5 1000001010011110001011110101011110111100
t6 1100010101011110111110111110111101001010
t7 0101101001101111000111101110001100011111
;
end;
begin trees; tree t = [&U] (t0:0.3,t1:0.4,((t2:0.2,t3:0.1):0.1,((t4:0.2,t5:0.3):0.05,(t6:0.1,t7:0.2):0.1):0.1):0.1); end;
lset condvar=auto pinvar=0;
lscores 1;
lset condvar=no genfreq=equal pinvar=estimate;
lscores 1;
lset condvar=auto;
lscores 1;
quit;
