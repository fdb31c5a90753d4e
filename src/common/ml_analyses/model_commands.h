// The likelihood commands: LSet, LScores, the model commands and tests, and
// the display of a model that ShowModel and the settings displays print.
#pragma once

struct Model;
struct ModelGroup;
struct NexObj;

// ---- display of a model (model_commands.cpp) ---------------------------------
using ModelOutFxn = int (*)(const char* format, ...);
void showModel(const Model* model, const ModelGroup* group, bool showName, bool showValues,
               bool continuousGamma, ModelOutFxn out);
void showExchangeabilities(const Model* model, ModelOutFxn out);
int modelPtnOutputProc(NexObj* partition);

// Command handlers.
int doLsetCmd();
int doLScoresCmd();
int doGammaPlotCmd();
int doSurfCheckCmd();
int doAutoModelCmd();
int doAutoPartCmd();
int doClockCheckerCmd();
int doShowModelCmd();
int doModPartitionCmd();
int doShowModPtnsCmd();
