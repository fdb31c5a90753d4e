// The commands that reach the operating system: the shell escape `!`, `rm`,
// and the current directory (`cd`, `pwd`).
#pragma once

// `!`: the rest of the line is run by the shell in the current directory,
// with its output copied into the program's output (and so into the log).
// The runner's result: 0 whatever the exit status, 1 when it could not run,
// 2 when the user stopped it.
int doShellEscapeCmd();
// `rm path`: removes one file through the shell, showing only its errors.
int doRmCmd();
// `cd [directory | *]`: changes (or, without a directory, shows) the current
// directory.  0, or 1 after an error.
int doCdCmd();
// `pwd`: shows the current directory; always 0.
int doPwdCmd();
