// Frequency distributions and their output file.
#pragma once

// Closes the frequency-distribution file when it is open.
void closeFreqDistFile();
