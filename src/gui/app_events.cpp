// The program's own custom event: the Maxtrees query that putTree asks from
// the command thread when the tree buffer is full.
#include "src/common/trees/maxtrees.h"
#include "zek/gui/custom_events.h"

int handleAppDefinedCustomEvent(const CustomEvent* event, uint32_t kind) {
    if (kind != kEvNewMaxtrees) return 0;
    MaxtreesRecord r;
    if (getCustomEventParam(event, &r, sizeof r) != 0) return 1;
    runNewMaxtreesLoop(r.text, r.proposed);
    unblockSecondaryThread(0);
    return 1;
}

const EventTypeSpec* getAppDefinedCustomEvents(int* count) {
    static const EventTypeSpec kTypes[] = {{kCustomEventClass, kEvNewMaxtrees}};
    if (count != nullptr) *count = 1;
    return kTypes;
}
