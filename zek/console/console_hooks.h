// What the console needs from the layers above it, installed at start-up.
// The console front end sits below the program's output engine and log in
// the include graph, so they reach it through these pointers.
#pragma once

struct ConsoleHooks {
    void (*logText)(const char* text);  // copy prompt and typed text to the log
    void (*setLineLength)(int columns); // propose an output line length
};

ConsoleHooks& consoleHooks();
