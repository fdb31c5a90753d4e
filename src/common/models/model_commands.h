// The likelihood commands: LSet, LScores, the model commands and tests.
#pragma once

// Command handlers.
int doLsetCmd();
int doLScoresCmd();
int doGammaPlotCmd();
int doSurfCheckCmd();
int doAutoModelCmd();
int doAutoPartCmd();
int doClockCheckerCmd();
int doPatternFreqCmd();
int doPatFitTest();
int doOrthoFilterCmd();
int doShowModelCmd();
int doModPartitionCmd();
int doShowModPtnsCmd();
