// The console program's entry point.
#include "src/common/app/startup.h"

int main(int argc, char** argv) {
    runConsoleProgram(argc, argv);
}
