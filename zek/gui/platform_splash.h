// The platform contract's operations of the splash window shown while the
// program starts.  The headless platform has no window of its own for it:
// the program makes the splash from its dialog definition there.
#pragma once

#include "zek/gui/gui_types.h"

// Key code of checkKeyDown (platform_app.h) for the primary mouse button:
// held down, it keeps the splash window up.
constexpr int kKeyMouseButton = 1000;

#if defined(_WIN32)
// The Windows program's splash window, a window class of its own: the logo
// bitmap over the version line and the notice line, centred on the screen.
// Null when it cannot be made (start-up goes on without it).
WindowRef createSplashWindowNative(const char* versionLine, const char* noticeLine);
// Waits about milliseconds while handling the splash window's own messages,
// so that it is painted and put on the screen: the program's message loop
// does not run yet.
void waitWithSplashWindow(WindowRef splash, int milliseconds);
// Destroys it and releases the logo.
void destroySplashWindowNative(WindowRef splash);
#endif
