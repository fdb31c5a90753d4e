// The commands that belong to the command language itself (Reset, Factory,
// Time, Leave, FStatus, Edit, Quit, Set, PSet), the quit check and the
// tree-loss question that other commands share, and the thin handlers that
// only forward to the subsystems doing the work.
//
// Every handler takes no arguments, reads what it needs from the active input
// and returns a command-loop result: 0 go on, 1 error reported, 2 aborted by
// the user, -1 cancelled.
#pragma once

int doResetCmd();
int doFactoryCmd();
int doTimeCmd();
int doLeaveCmd();
int showFileStatus();
int doEditCmd();
int doQuitCmd();
int doSetCmd();
int doPsetCmd();

// Parses the options of listId up to ";": 1 when parsing failed or a usage
// request ("?") was answered, else 0.
int setCmdParamVals(int listId);

// Whether the program may quit now.  Once a quit has been confirmed the
// answer is yes at once.  From the Quit command (fromCommand non-zero) its
// options are parsed first (a failure or a usage request answers no); then,
// unless standard input is redirected, the user is asked about unsaved trees.
// Installed as the user-activity front end's quit check.
bool okToQuit(int fromCommand);
// The graphical program's last step of quitting: its editor windows close,
// each modified one after the question whether to save it (false: the user
// cancelled, and the program stays).
void setQuitDocumentsStep(bool (*closeDocuments)());
// True (go on) unless the main tree buffer holds trees that were not saved
// and were not read from a file or generated, and warn is set; then the
// answer to question (default Yes).
bool checkUnsavedTrees(bool warn, const char* question);

// Thin handlers.
int doChgPlotCmd();       // Reconstruct
int doPossPlotCmd();      // MPRSets
int doCTypeCmd();         // CType
int doExcludeCmd();       // Exclude
int doIncludeCmd();       // Include
int doWeightsCmd();       // Weights, Wts
int doDeleteCmd();        // Delete
int doRestoreCmd();       // Restore, Undelete
int doOutgroupCmd();      // Outgroup
int doIngroupCmd();       // Ingroup
int doShowAncStatesCmd(); // ShowAnc
int doShowUsrTypesCmd();  // ShowUserTypes
int doShowMatrixCmd();    // ShowMatrix
int doUPGMACmd();         // UPGMA
