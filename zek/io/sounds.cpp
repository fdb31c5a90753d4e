/*
 * Passes sound requests to the front end's beep, reading the matching zek_io switch afresh at each
 * call, so a switch changed by a setter counts from the next sound on.
 */
#include "zek/io/sounds.h"

#include "zek/io/front_end.h"
#include "zek/io/hooks.h"

void errorSound() {
    if (zek_io.errorBeep) frontEnd().beep();
}

void querySound() {
    if (zek_io.queryBeep) frontEnd().beep();
}

void notificationSound() {
    if (zek_io.notifyBeep) frontEnd().beep();
}

void oopsSound() {
    frontEnd().beep();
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
