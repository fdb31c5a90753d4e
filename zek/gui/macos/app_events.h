// The Mac application-event rules that need no event: the key-map test, the
// command text that another program sends, the required-parameter check of
// those events, where a command event goes, the tracking areas of a combo
// box, and how the program asks for attention.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mac {

// Virtual key codes the program tests.
enum : int { kKeyCommand = 55, kKeyShift = 56, kKeyOption = 58 };

// Whether the key of a virtual key code is down in a 128-bit key map: bit
// (code mod 8) of byte (code / 8).  Codes outside 0..127 are never down.
bool keyMapHasKey(const uint8_t keyMap[16], int code);

// The command line's capacity.
constexpr std::size_t kMaxCmdLineChars = 253;
// The command text of a run-command event: at most 255 bytes are read, of
// which at most the command line's 253 are used; `out` (256 bytes) gets them
// terminated.  Returns the length used.
std::size_t commandTextFromEvent(const char* text, std::size_t length, char out[256]);

// The status after the check that an event's required parameters were all
// read: reading the missed-parameter attribute must fail with -1701 (not
// found, so 0); finding it gives -1708; any other error is returned as it is.
int requiredParamsCheck(int missedParamReadStatus);

// Where a command-process event goes: 'quit' quits; a command from a menu
// with an id in 1..214 runs the menu command; anything else goes on to the
// system.
enum class CommandRoute { kQuit, kMenuCommand, kPassOn };
constexpr int kLastRegularMenuID = 214;
CommandRoute routeCommand(uint32_t commandId, int menuId);
// Menus are enabled on the system's request unless the active window is
// system- or application-modal (modality 1 or 2), and only menus 0..214.
bool menuUpdateAllowed(int frontWindowModality, int menuId);

// The two tracking areas of a combo box: the text part (the bounds less 16
// points on the right) and the arrow part (the 16 rightmost points plus one).
struct FloatRect {
    double x, y, width, height;
};
struct ComboAreas {
    FloatRect text;
    FloatRect arrow;
};
ComboAreas comboBoxTrackingAreas(const FloatRect& bounds);

// How the program asks for the user's attention: not at all while it is the
// active application; else until activated for a persistent request, or once.
enum class Attention { kNone, kCritical, kInformational };
Attention attentionFor(bool programIsActive, bool persistent);

// The wait of the inner event loop: unlimited (-1) with a predicate, else the
// time-out's milliseconds taken as unsigned, in seconds.
double eventLoopWaitSeconds(bool hasPredicate, int timeoutMs);

} // namespace mac
