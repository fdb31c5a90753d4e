// The score file that the score commands share.
#pragma once

// Closes the score file a command left open (at program exit): 0 when none
// is open, else the result of closing it.
int closeScoreFile();
