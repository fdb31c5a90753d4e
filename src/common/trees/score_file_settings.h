// The score file: one record, shared by the commands that can write the
// score of every tree they evaluate to a text file (exhaustive and
// branch-and-bound searches, RandTrees, PScores, DScores, LScores) and by
// DConSeq for its output file.  Starts as zero.
#pragma once

#include "zek/cmd/cmd_options.h"

struct Stream;

struct ScoreFileSettings {
    // The file name; empty = none given.  The options `scoreFile` and
    // DConSeq's `outFile` write into it.
    char name[kParamLongTextSize];
    Stream* stream;   // the open score file while a command writes it, else null
    bool saveToFile;  // `pref_saveToFile`: the current command writes the file
    bool displayOut;  // `displayOut`: the scores are also shown in the main display
    char* dialogName; // a dialog's working copy of the name while the dialog is open, else null
};
extern ScoreFileSettings sfopt;

// Name of the score file when none was chosen.
constexpr const char* kDefaultScoreFilename = "treescores.txt";
// Bytes of a buffer that holds the name.
constexpr int kScoreFileNameSize = kParamLongTextSize;

// Set-up of the name by a command that offers the file: the first call
// gives the name its default; every call copies the current name into save
// (kScoreFileNameSize bytes; null: none), the name the command puts back
// when its own options name no file.  0 always.
int initScoreFilename(char* save);
// The name offered when none was chosen ("treescores.txt").
const char* getDefaultScoreFilename();
