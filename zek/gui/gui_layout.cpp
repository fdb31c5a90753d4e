// The shared code over the platform's windows: centring a box and starting
// the graphical layer.
#include "zek/gui/platform_app.h"

GPoint centerBoxInWindow(int width, int height, int verticalOffset, WindowRef window) {
    const GRect area = window != nullptr ? getCurrentWindowRect(window) : getMaxWindowRect(nullptr, false);
    const int left = area.left + (rectWidth(area) - width) / 2;
    const int top = area.top + (rectHeight(area) - height) / 2 + verticalOffset;
    return GPoint{static_cast<int16_t>(left), static_cast<int16_t>(top)};
}

int zek_initializeGUI() {
    if (setDefaultWindowMetrics() != 0) return 1;
    return installPlatformEventHandling() != 0 ? 1 : 0;
}
