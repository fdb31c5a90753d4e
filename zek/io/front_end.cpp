/*
 * Keeps the table of callbacks through which the program reaches its user interface. setFrontEnd
 * stores a copy whose empty entries have fallbacks suited to an unattended run, and passes the
 * alert, progress and output callbacks on to the modules that use them; frontEnd hands out the
 * stored table.
 */
#include "zek/io/front_end.h"

#include <cstring>

#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"

namespace {

int noTypedInput() {
    return -1;
}
void noStepBack() {}
const char* noPrompt() {
    return "";
}
void noBeep() {}
// Answers with an index, not a letter: 'n' in "ync" gives 1. A null list, or a letter absent from
// it, gives 0.
int defaultChoice(const char*, const char*, char defaultLetter, const char* allowed) {
    const char* at = allowed != nullptr ? std::strchr(allowed, defaultLetter) : nullptr;
    return at != nullptr ? int(at - allowed) : 0;
}
int defaultInteger(const char*, int defaultValue) {
    return defaultValue;
}
bool alwaysNonInteractive() {
    return true;
}
int noDocumentInput(DocInfo*, ResizText**, const char**) {
    return 1;
}
void noDocumentEnd(DocInfo*, ResizText*) {}
DocInfo* noEditorDocument(const char*) {
    return nullptr;
}
int noCommandDialog(int) {
    return kNoCommandDialog;
}

FrontEnd withDefaults(const FrontEnd& table) {
    FrontEnd t = table;
    if (t.readChar == nullptr) t.readChar = noTypedInput;
    if (t.unreadChar == nullptr) t.unreadChar = noStepBack;
    if (t.prompt == nullptr) t.prompt = noPrompt;
    if (t.beep == nullptr) t.beep = noBeep;
    if (t.queryChoice == nullptr) t.queryChoice = defaultChoice;
    if (t.queryInteger == nullptr) t.queryInteger = defaultInteger;
    if (t.nonInteractive == nullptr) t.nonInteractive = alwaysNonInteractive;
    if (t.beginDocumentInput == nullptr) t.beginDocumentInput = noDocumentInput;
    if (t.endDocumentInput == nullptr) t.endDocumentInput = noDocumentEnd;
    if (t.editorDocumentOfFile == nullptr) t.editorDocumentOfFile = noEditorDocument;
    if (t.commandDialog == nullptr) t.commandDialog = noCommandDialog;
    return t;
}

// Filled at start-up, so the defaulted entries can be called before any setFrontEnd.
FrontEnd gFrontEnd = withDefaults(FrontEnd{});

} // namespace

void setFrontEnd(const FrontEnd& table) {
    gFrontEnd = withDefaults(table);
    // These four travel together: setting one also passes the others' nulls. When all are null the
    // earlier registration stays, as with a null drawProgress or lineSink, whereas gFrontEnd is
    // replaced whole.
    if (table.standardAlert != nullptr || table.queryAlert != nullptr || table.okToQuit != nullptr ||
        table.busyChanged != nullptr) {
        UserActivityFrontEnd activity{};
        activity.standardAlert = table.standardAlert;
        activity.queryAlert = table.queryAlert;
        activity.okToQuit = table.okToQuit;
        activity.busyChanged = table.busyChanged;
        setUserActivityFrontEnd(activity);
    }
    if (table.drawProgress != nullptr) setProgressDrawFxn(table.drawProgress);
    if (table.lineSink != nullptr) setOutputLineSink(table.lineSink);
}

const FrontEnd& frontEnd() {
    return gFrontEnd;
}
