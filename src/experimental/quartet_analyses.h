// The newer quartet analyses: node ages (QAge), quartet species trees from
// gene trees (pASTRAL) and distances to the consensus sequence (DConSeq).
#pragma once

// Command handlers.
int doQAgeCmd();
int doPastralCmd();
int doDConSeqCmd();

struct CmdParam;
// `theta` of QAge: any abbreviation of "estimate" sets `estTheta`; a
// positive real sets `userTheta` and clears `estTheta` (0 and negative values
// are refused).  The option's text is "estimate" (the factory text) or the
// value.
int readThetaValue(int message, CmdParam* param, void* arg);
