// Pictures of the program's windows on the headless platform, for a person to
// look at: a dialog drawn from its items with its panes named as its tabs
// name them, the main window with the newest output, and the search status
// window, each into a PNG.
#pragma once

#include <string>
#include <vector>

struct DlgInfo;

// The titles of a dialog's panes, by the dialog's name (empty: none known).
const std::vector<std::string>& dialogPaneTitles(const std::string& windowName);
// The order in which a dialog's items are placed (empty: item order).
const std::vector<int>& dialogPlacementOrder(const std::string& windowName);
// 0, or 1 when the picture cannot be written.
int drawDialogPicture(DlgInfo* dialog, const std::string& path);
int drawMainWindowPicture(const std::string& path);
int drawSearchStatusWindowPicture(const std::string& path);
