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

// The dialogs' captions, for those with tabs their panes as the tabs are
// titled, and for those whose item numbers do not follow what they show the
// order in which their items are placed: headings before their buttons, a
// field after the button or label it belongs to, the cells of the
// likelihood settings' rate matrix in rows.
struct Titles {
    std::string caption;
    std::vector<std::string> panes;
    std::vector<int> order;
};
constexpr int L = kHlPlaceNewLine, C = kHlPlaceNewColumn, B = kHlPlaceBlankCell, X = kHlPlaceCell;
const std::map<std::string, Titles> kTitles = {
    {"HSearch",
     {"Heuristic Search",
      {"General", "Starting trees", "Stepwise addition", "Branch swapping", "Misc"},
      {// General: "( ) all trees <= score [6]", "( ) [7] best trees"
       13, 8, 9, 6, 10, 7, 12, 14, 15, L, 16, 17, 18, 20, 21,
       // Starting trees: "( ) Use tree # [22] through # [23]"
       30, 24, 25, 26, 27, 22, 29, 23, L, 34, 31, 32, 35,
       // Stepwise addition
       50, 36, 37, 38, 39, 41, 42, L, 43, 44, 45, 46, 47, 48, 49, L, 51, 52, 53,
       // Branch swapping
       59, 54, 55, 56, 57, 67, 60, 61, 62, 63, 64, 65, 66, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
       80}}},
    {"LSet",
     {"Likelihood Settings",
      {"Substitution Rates", "State Frequencies", "Across-Site Rates", "Starting Values", "Optimization",
       "Other"},
      {// Substitution rates, with the rate matrix's upper triangle
       34, 7, 8, 9, 11, 12, 13, 6, 15, C, 32, 22, 23, L, B, X, 26, X, 27, X, 28, L, X, 29, 16, 17, 18, L, X,
       30, B, 19, 20, L, X, 31, B, B, X, 21, L, 33, 25, L, 35,
       // State frequencies
       40, 41, 42, 43, L, X, 46, 36, X, 48, 37, L, X, 47, 38, X, 49, X, 39, L, 45, 53, 50, 51, C, 60, 54, 55,
       56, 57, 58,
       // Across-site rates: the gamma shape under its button, the partition
       // and rate set under the site-specific rates
       67, 69, 70, 68, 72, C, 89, 73, 74, 76, 78, 79, 77, 81, 82, 83, L, 84, 85, 86, 90, 63, 61, 64, 62, 65,
       // Starting values
       102, 91, 95, 96, 92, 97, 98, 99, 93, 101, C, 108, 103, 104, 105, 106, 107, 112, 109, 110,
       // Optimization
       125, 113, 116, 117, 114, 119, 120, L, 121, 122, L, 123, 124, C, 129, 126, 127, 130, 131, 132, 134, 135,
       136, 137, 139}}},
    {"Bootstrap",
     {"Bootstrap/Jackknife Analysis", {}, {4,  13, 5,  6,  8,  9,  10, 11, 12, 14, 15, 16, 17, C,  18,
                                           19, 20, 21, 22, 29, 25, 24, 28, 26, 30, 31, 32, 33, 34, 35}}},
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

const std::vector<int>& dialogPlacementOrder(const std::string& windowName) {
    static const std::vector<int> none;
    const auto it = kTitles.find(windowName);
    return it != kTitles.end() ? it->second.order : none;
}

int drawDialogPicture(DlgInfo* dialog, const std::string& path) {
    if (dialog == nullptr) return 1;
    const std::string name = dialog->windowName != nullptr ? dialog->windowName : "";
    const auto it = kTitles.find(name);
    return hlDrawDialogPicture(hlLayoutDialog(dialog, dialogPaneTitles(name),
                                              it != kTitles.end() ? it->second.caption : "",
                                              dialogPlacementOrder(name)),
                               path);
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
