// The console forms of commands that only act in a GUI: the tree-colouring
// commands.  The first use of each in a run prints a note that it is ignored
// without a GUI; the rest of the statement is skipped and the result is 0.
#pragma once

int doTaxColorCmd();
int doTipColorCmd();
int doSubtreeColorCmd();
