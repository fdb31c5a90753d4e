// The display of the likelihood settings that LSet, LScores, SurfCheck,
// PatternFreq and the searches print.
#pragma once

// Settings display: the character-status summary (unless brief), the models
// in effect and the run's optimisation, precision, rescaling and thread
// settings, through out (null: the console output).
void showMLSettings(bool brief, int (*out)(const char* format, ...));
