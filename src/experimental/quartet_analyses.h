// The newer quartet analyses: node ages (QAge), quartet species trees from
// gene trees (pASTRAL) and distances to the consensus sequence (DConSeq).
#pragma once

// Command handlers.
int doQAgeCmd();
int doPastralCmd();
int doDConSeqCmd();

struct CmdParam;
// `theta` of QAge keeps its text as keepOptionTextHandler does; its factory
// text is "estimate".
int readThetaValue(int message, CmdParam* param, void* arg);
