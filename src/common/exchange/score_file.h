// The score file that the score commands share.
#pragma once

// Closes the score file when it is open.
void closeScoreFile();
