// The one command loop: reads the active input token by token, recognises
// the NEXUS framing (#NEXUS, BEGIN name; ... END;), hands data blocks to
// their readers, runs the program's own command blocks transparently and
// calls every command's handler.
#pragma once

struct CmdTableEntry;

// Loop results, also the results of every command handler and block reader.
enum LoopResult { kLoopGoOn = 0, kLoopError = 1, kLoopAborted = 2, kLoopCancelled = -1 };

struct CmdTableEntry;
// Runs a command's handler as the command loop does.  A handler that runs
// out of memory inside a standard container (std::bad_alloc) fails with the
// memory error instead of ending the program.
int runCommandHandler(const CmdTableEntry* entry);

// Runs the loop on the active input until it ends or something stops it.
int doCmds();

// Commands handed over by a script (a Python block or file) run between these
// two calls (nested pairs allowed): a failure there goes back to the script,
// which decides what follows, instead of ending a non-interactive run.
// The name messages give the active input: its path, "Python script" for
// commands a script handed over, or "stdin".
const char* inputNameForMessage();
void beginScriptedCommands();
void endScriptedCommands();

// The table entry of the command whose handler is running, or null.
const CmdTableEntry* currentCommand();
