/*
 * Decides event questions from plain values alone: each function works from its arguments and
 * keeps no state, so they can be called in any order. Only the command-text copy writes to memory,
 * into the caller's buffer.
 */
#include "zek/gui/macos/app_events.h"

#include <algorithm>
#include <cstring>

namespace mac {

bool keyMapHasKey(const uint8_t keyMap[16], int code) {
    // Code 55, for example, is bit 7 of byte 6; the bound of 127 keeps the index within the 16
    // bytes.
    if (keyMap == nullptr || code < 0 || code > 127) return false;
    return (keyMap[code / 8] >> (code % 8)) & 1;
}

std::size_t commandTextFromEvent(const char* text, std::size_t length, char out[256]) {
    std::size_t n = text == nullptr ? 0 : std::min({length, std::size_t{255}, kMaxCmdLineChars});
    // A null text gives n = 0, so memcpy is skipped and out becomes an empty string.
    if (n > 0) std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

int requiredParamsCheck(int missedParamReadStatus) {
    if (missedParamReadStatus == -1701) return 0;
    if (missedParamReadStatus == 0) return -1708;
    return missedParamReadStatus;
}

CommandRoute routeCommand(uint32_t commandId, int menuId) {
    // Tested before the menu id, so quit wins whatever menu it came from.
    if (commandId == 0x71756974u) // 'quit'
        return CommandRoute::kQuit;
    if (menuId >= 1 && menuId <= kLastRegularMenuID) return CommandRoute::kMenuCommand;
    return CommandRoute::kPassOn;
}

bool menuUpdateAllowed(int frontWindowModality, int menuId) {
    if (frontWindowModality == 1 || frontWindowModality == 2) return false;
    return menuId >= 0 && menuId <= kLastRegularMenuID;
}

// A box 100 wide gives 84 of text and a 17-wide arrow; one 10 wide gives no text and an 11-wide
// arrow.
ComboAreas comboBoxTrackingAreas(const FloatRect& b) {
    double textWidth = std::max(b.width - 16, 0.0);
    return {{b.x, b.y, textWidth, b.height}, {b.x + textWidth, b.y, std::min(b.width, 16.0) + 1, b.height}};
}

Attention attentionFor(bool programIsActive, bool persistent) {
    if (programIsActive) return Attention::kNone;
    return persistent ? Attention::kCritical : Attention::kInformational;
}

double eventLoopWaitSeconds(bool hasPredicate, int timeoutMs) {
    if (hasPredicate) return -1.0;
    // The cast makes -1 a wait of about 4294967 seconds, not a negative value, which would mean
    // unlimited.
    return static_cast<unsigned>(timeoutMs) / 1000.0;
}

} // namespace mac
