// The about box, the information-and-credits page it opens, and the
// citation dialog that page opens, which can copy the citation to the
// clipboard; and the splash window shown while the program starts.  None of
// them edits options or echoes a command.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "src/common/data/engine_calls.h"
#include "src/gui/program_dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_splash.h"

namespace {

// Shows three nested modal dialogs and a start-up splash window, filled from shared version and
// notice text. aboutVornDlg opens the first; its second button runs handleInfoAndCredits, whose
// dialog in turn offers showCitationDlg, and that one offers the copy to the clipboard. The
// handlers write the texts that depend on the program, addressing items by numbers that must agree
// with defineAboutDialogs, where those items have no text. showSplashWindow and removeSplashWindow
// work as a pair through gWnSplash and gTimeShowed.
enum AboutItem : int {
    kAboutClose = 1,
    kAboutMore = 2,
    kAboutLogo = 3,
    kAboutVersion = 6,
    kAboutNotice = 7,
    kInfoAcknowledgements = 9,
    kCitationText = 4,
    kCitationVersion = 5,
};

constexpr const char* kNoticeLine = "Distributed without warranty; see the licence for the terms of use.";
constexpr const char* kAcknowledgements =
    "The program builds on many published methods of phylogenetic inference; their sources are cited in "
    "the documentation of the commands that implement them.  Thanks to everyone who reported problems and "
    "suggested improvements.";

// Returns a std::string so that the text outlives the local buffer.
std::string versionString() {
    char version[64];
    makeVersionString(version, sizeof version);
    return version;
}

// "Version ... for" the platform the program was built for.
std::string versionLine() {
    // A longer line would be cut to fit by snprintf, not overrun the buffer.
    char line[256];
#if defined(_WIN32)
    std::snprintf(line, sizeof line, "Version %s for Microsoft Windows", versionString().c_str());
#elif defined(__APPLE__)
    std::snprintf(line, sizeof line, "Version %s for Macintosh\xAA", versionString().c_str());
#else
    std::snprintf(line, sizeof line, "Version %s", versionString().c_str());
#endif
    return line;
}

// The citation dialog and the clipboard button both take their text from here, so what is copied
// matches what is shown.
std::string citationText() {
    return "VORN: phylogenetic analysis using parsimony, distance and likelihood methods, version " +
           versionString() + ".";
}

// The texts are set once, at initialisation, because nothing in this dialog changes them;
// returning 0 lets the dialog go on.
int aboutHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message != kDlgMsgInit) return 0;
    setDlgFlags(dialog, kDlgFlagCancelKeys);
    DialogRef ref = getDlgRef(dialog);
    setDlgStaticText(ref, kAboutVersion, versionLine().c_str());
    setDlgStaticText(ref, kAboutNotice, kNoticeLine);
    return 0;
}

int infoCreditsHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message != kDlgMsgInit) return 0;
    setDlgFlags(dialog, kDlgFlagCancelKeys);
    setDlgStaticText(getDlgRef(dialog), kInfoAcknowledgements, kAcknowledgements);
    return 0;
}

int citationHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        setDlgFlags(dialog, kDlgFlagCancelKeys);
        // Done at initialisation, before kDlgMsgSetControls puts the text into the item.
        setDlgItemToSmallFont(ref, kCitationText, true);
        return 0;
    case kDlgMsgSetControls: {
        setDlgStaticText(ref, kCitationText, citationText().c_str());
        char sentence[256];
        std::snprintf(sentence, sizeof sentence,
                      "You should also mention the specific version used (%s) in your methods section.",
                      versionString().c_str());
        setDlgStaticText(ref, kCitationVersion, sentence);
        return 0;
    }
    default:
        return 0;
    }
}

// Builds the citation afresh instead of reading it back from the dialog item.
int handleClipboardButton(DlgInfo*, int, intptr_t) {
    setClipboardToString(citationText().c_str());
    return 0;
}

int showCitationDlg(DlgInfo*, int, intptr_t) {
    // Item 2 is the extra button in all three dialogs, so kAboutMore serves here with another
    // function. The array can live on the stack because the modal call returns only after the
    // dialog has closed.
    const DlgItemCmd items[] = {{kAboutMore, handleClipboardButton, 0}};
    myModalDialog("Citation", nullptr, citationHandler, items, 1, -1, 0, kAboutClose, kAboutClose, nullptr,
                  nullptr, 0, 0, nullptr);
    return 0;
}

int handleInfoAndCredits(DlgInfo*, int, intptr_t) {
    const DlgItemCmd items[] = {{kAboutMore, showCitationDlg, 0}};
    myModalDialog("AboutVornInfoCredits", nullptr, infoCreditsHandler, items, 1, -1, 0, kAboutClose, 0,
                  nullptr, nullptr, 0, 0, nullptr);
    return 0;
}

// The splash window: the logo, the version line and the notice line.  On
// Windows it is a window of the layer's own; elsewhere it is made from its
// definition.
enum SplashItem : int { kSplashLogo = 1, kSplashVersion = 2, kSplashNotice = 3 };

#if defined(_WIN32)
// Null while no splash window is up; both splash functions test this, which makes a second show or
// a second removal do nothing.
WindowRef gWnSplash = nullptr;
#else
DlgInfo* gWnSplash = nullptr;
#endif
// Has a meaning only while gWnSplash is not null. A steady clock keeps the minimum display time
// right when the system time is changed.
std::chrono::steady_clock::time_point gTimeShowed;

} // namespace

void showSplashWindow() {
    if (gWnSplash != nullptr) return;
#if defined(_WIN32)
    gWnSplash = createSplashWindowNative(versionLine().c_str(), kNoticeLine);
    if (gWnSplash == nullptr) return;
#else
    // Without its definition start-up goes on without a splash window.
    gWnSplash = createModelessDlg("SplashWindow", 0, 0, 0, nullptr, 0);
    if (gWnSplash == nullptr) return;
    // The texts go in before showDlg, so that the window does not appear with empty lines.
    DialogRef ref = getDlgRef(gWnSplash);
    setDlgStaticText(ref, kSplashVersion, versionLine().c_str());
    setDlgStaticText(ref, kSplashNotice, kNoticeLine);
    showDlg(gWnSplash);
#endif
    // Taken after the window has been shown, so that its minimum second is counted from then.
    gTimeShowed = std::chrono::steady_clock::now();
}

// Blocks its caller in steps of 100 ms: called 0.3 s after the window appeared, it waits for about
// seven of them before closing it.
void removeSplashWindow() {
    if (gWnSplash == nullptr) return;
    // Up for a second at least, so that it can be read, and for as long as
    // the user holds the mouse button down.
    while (std::chrono::steady_clock::now() - gTimeShowed < std::chrono::seconds(1) ||
           checkKeyDown(kKeyMouseButton)) {
#if defined(_WIN32)
        waitWithSplashWindow(gWnSplash, 100);
#else
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
    }
#if defined(_WIN32)
    destroySplashWindowNative(gWnSplash);
    gWnSplash = nullptr;
#else
    // Later calls test gWnSplash, so it has to take the result here and not keep pointing at the
    // destroyed dialog.
    gWnSplash = destroyDlg(gWnSplash);
#endif
}

int aboutVornDlg() {
    const DlgItemCmd items[] = {{kAboutMore, handleInfoAndCredits, 0}};
    myModalDialog("AboutVorn", nullptr, aboutHandler, items, 1, -1, 0, kAboutClose, 0, nullptr, nullptr, 0,
                  kDlgFlagColouredBg, nullptr);
    return 0;
}

// The names are those passed to myModalDialog and createModelessDlg, and the item numbers those of
// AboutItem and SplashItem; a change on one side needs the same change on the other.
void defineAboutDialogs() {
    using K = HlKind;
    hlDefineDialog("AboutVorn", {{1, K::PushButton, "Back to Program"},
                                 {2, K::PushButton, "Info and Credits..."},
                                 {3, K::StaticText, "VORN"},
                                 {6, K::StaticText, nullptr},
                                 {7, K::StaticText, nullptr}});
    hlDefineDialog("AboutVornInfoCredits", {{2, K::PushButton, "How To Cite..."},
                                            {8, K::StaticText, "Acknowledgements"},
                                            {9, K::StaticText, nullptr}});
    hlDefineDialog("SplashWindow",
                   {{1, K::StaticText, "VORN"}, {2, K::StaticText, nullptr}, {3, K::StaticText, nullptr}});
    // Items 4 and 5 have no text here because both contain the version, which citationHandler
    // fills in.
    hlDefineDialog("Citation", {{2, K::PushButton, "Output to Clipboard"},
                                {3, K::StaticText, "The recommended citation for this version of VORN is:"},
                                {4, K::StaticText, nullptr},
                                {5, K::StaticText, nullptr}});
}
