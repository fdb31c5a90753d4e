// The program's identity strings and its start-up banner.
#pragma once

#include <cstdio>

// getAppName ("VORN") and makeVersionString are declared in
// src/common/data/engine_calls.h: the version check calls them.
const char* getAppBannerString(); // "V O R N"
const char* getProgramID();       // "vorn": default file names, the Python module
const char* getAppPromptString(); // "vorn> "
const char* getPlatformName();    // "Linux"
// The main window's title: the program's name, the version and build numbers
// run together, and the processor ("VORN 1.01 (X86)").
void makeMainWnTitle(char* buffer, int size);

// Prints the banner to file when it is non-null, else through the output
// layer.  brief selects the one-line form; features adds the processor lines.
void showVersionAndDate(FILE* file, bool brief, bool unused, bool features);
