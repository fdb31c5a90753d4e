// The Cocoa services of the Mac layer: loading the application object and
// its primary autorelease pool, the Dock's request for attention, bringing
// the program to the front, cursors made from images, the system's named
// sounds, and the poll for a cancel key during a long editor operation.
// Callable from C++; Cocoa objects travel as opaque pointers.
#pragma once

// Loads Cocoa into the process once: the shared application and the primary
// autorelease pool.  0, or 1 when the application cannot be made (a later
// call tries again).  A second call after a successful one returns 0 and
// makes no second pool.
int initCarbonCocoa();
// Drains the primary pool and forgets it (at the program's exit).
void drainPrimaryAutoreleasePool();

// Asks for the user's attention: once when `informational`, else until the
// program is activated.
void bounceDockIcon(bool informational);
// Activates the program, ignoring other programs.
void makeMeFrontmost();

// A cursor from the application's image of that name (UTF-8) with its hot
// spot; the caller owns it.  Null when there is no such image.
void* createNSCursor(const char* imageName, int hotSpotX, int hotSpotY);
// Makes the cursor the current one.
void setCocoaCursor(void* cursor);

// Plays the named system sound; 0 with the system beep when no sound has
// that name, else whether playing started.
int playCocoaSound(const char* soundName);
// Plays the named sound silently once so that its first audible use does
// not wait for it to load; nothing for a name that is no sound.
void preflightCocoaSound(const char* soundName);

// Drains the pending events of a long editor operation, looking only for a
// cancel key (Escape, Command-period), which sets the interrupt flag; every
// other event is discarded.  True when the interrupt flag is set.
bool modalAbortRequested();

// A font of that PostScript name or, failing that, of that family name is
// installed (the drawing layer's font check, zek/gui/drawing.h).
bool fontExists(const char* name);
