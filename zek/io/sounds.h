// The program's sounds.  Each plays only while its switch in zek_io is on,
// except oopsSound, which always plays.  On the console every sound is the
// terminal's beep.
#pragma once

void errorSound();
void querySound();
// The end-of-search notification.
void notificationSound();
void oopsSound();
// Each returns the previous value of its switch.
bool setErrorSound(bool flag);
bool setQuerySound(bool flag);
// Loads the enabled sounds ahead of use (nothing to load on the console).
void primeUserSounds();
