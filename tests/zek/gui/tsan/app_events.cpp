// The program's event kinds for the bridge test built without the program:
// none beside the library's.
#include "zek/gui/custom_events.h"

int handleAppDefinedCustomEvent(const CustomEvent*, uint32_t) {
    return 0;
}

const EventTypeSpec* getAppDefinedCustomEvents(int* count) {
    static const EventTypeSpec kTypes[] = {{kCustomEventClass, kEvNewMaxtrees}};
    if (count != nullptr) *count = 1;
    return kTypes;
}
