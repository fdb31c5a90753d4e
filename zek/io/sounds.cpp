#include "zek/io/sounds.h"

#include "zek/console/console_io.h"
#include "zek/io/hooks.h"

void errorSound() {
    if (zek_io.errorBeep) consoleBeep();
}

void querySound() {
    if (zek_io.queryBeep) consoleBeep();
}

void notificationSound() {
    if (zek_io.notifyBeep) consoleBeep();
}

void oopsSound() {
    consoleBeep();
}

bool setErrorSound(bool flag) {
    bool previous = zek_io.errorBeep;
    zek_io.errorBeep = flag;
    return previous;
}

bool setQuerySound(bool flag) {
    bool previous = zek_io.queryBeep;
    zek_io.queryBeep = flag;
    return previous;
}

void primeUserSounds() {}
