// Apply functions of the LSet options.
#pragma once

struct CmdParam;
int forceReinitML(CmdParam* param);    // a changed value invalidates the likelihood preparation
int forceReinitPatML(CmdParam* param); // ... and the site patterns of the first model group
int forceRecompress(CmdParam* param);  // a changed `mkStateSpace` invalidates the site patterns
int checkNGammaCat(CmdParam* param);   // `ncat` must be above 1 (error 826)
