#include "src/common/app/gui_commands.h"

#include "zek/cmd/tokenizer.h"
#include "zek/console/console_prompts.h"

namespace {

// Prints the note for a tree-colouring command on its first use in the run,
// skips the rest of the statement and returns 0.
int ignoreGuiCommand(const char* name, bool* noted) {
    if (!*noted) {
        noteIgnoredGUICommand(name);
        *noted = true;
    }
    skipRestOfCmd();
    return 0;
}

bool gTaxColorNoted = false;
bool gTipColorNoted = false;
bool gSubtreeColorNoted = false;
ColorCommandFxn gColorCommand = nullptr;

} // namespace

void setColorCommandHandler(ColorCommandFxn handler) {
    gColorCommand = handler;
}

int doTaxColorCmd() {
    if (gColorCommand != nullptr) return gColorCommand(kTaxColorCmd);
    return ignoreGuiCommand("TaxColor", &gTaxColorNoted);
}
int doTipColorCmd() {
    if (gColorCommand != nullptr) return gColorCommand(kTipColorCmd);
    return ignoreGuiCommand("TipColor", &gTipColorNoted);
}
int doSubtreeColorCmd() {
    if (gColorCommand != nullptr) return gColorCommand(kSubtreeColorCmd);
    return ignoreGuiCommand("SubtreeColor", &gSubtreeColorNoted);
}
