#include "tests/src/gui/dialog_pictures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "src/gui/program_dialogs.h"
#include "src/gui/search_status_window.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/headless/headless_render.h"
#include "zek/gui/main_window.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"

namespace {

// The dialogs' captions and, for those with tabs, their panes as the tabs
// are titled.
struct Titles {
    std::string caption;
    std::vector<std::string> panes;
};
const std::map<std::string, Titles> kTitles = {
    {"HSearch",
     {"Heuristic Search", {"General", "Starting trees", "Stepwise addition", "Branch swapping", "Misc"}}},
    {"LSet",
     {"Likelihood Settings",
      {"Substitution Rates", "State Frequencies", "Across-Site Rates", "Starting Values", "Optimization",
       "Other"}}},
    {"Bootstrap", {"Bootstrap/Jackknife Analysis", {}}},
};

float outputLineHeight() {
    return float(std::ceil(outInfo.charHeight + 1));
}

} // namespace

const std::vector<std::string>& dialogPaneTitles(const std::string& windowName) {
    static const std::vector<std::string> none;
    const auto it = kTitles.find(windowName);
    return it != kTitles.end() ? it->second.panes : none;
}

int drawDialogPicture(DlgInfo* dialog, const std::string& path) {
    if (dialog == nullptr) return 1;
    const std::string name = dialog->windowName != nullptr ? dialog->windowName : "";
    const auto it = kTitles.find(name);
    return hlDrawDialogPicture(
        hlLayoutDialog(dialog, dialogPaneTitles(name), it != kTitles.end() ? it->second.caption : ""), path);
}

int drawMainWindowPicture(const std::string& path) {
    WindowRef window = mainWnData.window;
    if (window == nullptr) return 1;
    // The newest lines of the display that fit above the command area.
    const float height = float(rectHeight(getCurrentWindowRect(window)));
    const int fit = std::max(1, int((height - 64) / outputLineHeight()) - 1);
    std::vector<std::string> rows;
    char line[kDisplayLineMax + 1];
    for (int i = std::max(0, displayLineCount() - fit); i < displayLineCount(); ++i) {
        getLineFromOutputBuffer(i, line, sizeof line);
        rows.emplace_back(line);
    }
    return hlDrawWindowPicture(window, rows, outputLineHeight(), path);
}

int drawSearchStatusWindowPicture(const std::string& path) {
    WindowRef window = getActiveStatusWindow();
    if (window == nullptr) return 1;
    // The bar of an exact search sits on the row below its caption, 24
    // pixels in from either side.
    const SearchStatusWindowView view = searchStatusWindowView();
    HlBar bar;
    const int counters = int(view.lines.size()) - 2;
    bar.box = GRectF{24, float(counters + 1) * outputLineHeight(), float(rectWidth(view.content) - 48),
                     outputLineHeight() - 4};
    bar.permille = view.permille;
    return hlDrawWindowPicture(window, view.lines, outputLineHeight(), path, view.hasBar ? &bar : nullptr);
}
