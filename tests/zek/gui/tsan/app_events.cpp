// The program's own event kind for the bridge test built without the
// program: kind 1001 is read and answered as the program does, without the
// Maxtrees query behind it.  The other hooks the graphical layer's documents
// call into the program are answered as by a program with no data; the bridge
// test opens no document, so none of them is reached.
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"

int handleAppDefinedCustomEvent(const CustomEvent* event, uint32_t kind) {
    if (kind != kEvNewMaxtrees) return 0;
    MaxtreesRecord r;
    if (getCustomEventParam(event, &r, sizeof r) != 0) return 1;
    unblockSecondaryThread(0);
    return 1;
}

const EventTypeSpec* getAppDefinedCustomEvents(int* count) {
    static const EventTypeSpec kTypes[] = {{kCustomEventClass, kEvNewMaxtrees}};
    if (count != nullptr) *count = 1;
    return kTypes;
}

int executeFile(const char*, Stream**, ResizText*) {
    return 0;
}
int executeDocument(DocInfo*) {
    return 0;
}
void updateExecuteItem(DocInfo*) {}
uint32_t activeDataBlockFlags() {
    return 0;
}
