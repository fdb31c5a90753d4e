// Maxtrees: the bound on the trees in memory, the resizing of the main
// buffer for a new bound, and the increase rule run when the buffer fills
// (never, after asking the user, or by `autoInc` without asking).
#pragma once

#include <cstdint>

struct CmdParam;

uint32_t getMaxtreesValue();
void setMaxtreesValue(uint32_t n); // does not resize the buffer
uint32_t getAutoIncreaseAmount();
bool canIncreaseMaxtrees();  // increase is not "no"
bool autoIncreaseMaxtrees(); // increase is "auto"
void setMaxtreesFixed(bool flag);
bool isMaxtreesFixed();

// Makes n the new Maxtrees for the active data set's main buffer (capacity
// n + 1, trees beyond n dropped).  0, or 1 when the buffer cannot be resized
// (Maxtrees then unchanged).
int resizeTreeBufferForMaxtrees(uint32_t n);
// Apply function of the `maxtrees` option: 0 accepted, 1 refused (the
// previous value is put back).
int handleMaxtreesChg(CmdParam* param);
// The outcome of a change made by another command.
void showMaxtreesChange(uint32_t previous, bool automatic);
// The question asked when the main buffer fills under the prompt rule
// (console form).  Returns 0, or 1 after a memory failure.
int runNewMaxtreesLoop(const char* text, uint32_t minimum);
// The increase rule for a main buffer holding k >= Maxtrees trees: 0 when
// Maxtrees is now above k (store the tree), -2 when it was not increased, -3
// after a memory failure while asking.
int applyMaxtreesIncreaseRule(uint32_t k);
