// The console forms of commands that only act in a GUI: the tree-colouring
// commands.  The first use of each in a run prints a note that it is ignored
// without a GUI; the rest of the statement is skipped and the result is 0.
//
// The graphical builds install the commands' real handler, which reads the
// colour and the taxa and keeps them with the data set for the tree plots.
#pragma once

enum ColorCommand : int { kTipColorCmd = 0, kTaxColorCmd = 1, kSubtreeColorCmd = 2 };
using ColorCommandFxn = int (*)(ColorCommand which);
// Null restores the console forms.
void setColorCommandHandler(ColorCommandFxn handler);

int doTaxColorCmd();
int doTipColorCmd();
int doSubtreeColorCmd();
