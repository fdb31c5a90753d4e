[ Models before any data: the default model reads as JC69, and a model
  cannot be named before a data matrix has been read. ]
showmodels;
lset nst=6 rates=gamma;
showmodels;
lset model=mine nst=2;
