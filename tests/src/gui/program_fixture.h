// The graphical program as a test starts it on the headless platform: the
// command layer and an empty data set, the graphical front end with the
// display buffer, the main window, the program's menus, the document list
// and a preferences folder of the test's own.  Commands typed by "the user"
// run on a real command thread while the main thread dispatches events.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/app/file_exec.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/tree_buffer.h"
#include "src/gui/program_menus.h"
#include "tests/src/common/data/data_test_environment.h"
#include "tests/src/common/parsimony/pars_fixture.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/gui_front_end.h"
#include "zek/gui/headless/headless.h"
#include "zek/gui/main_window.h"
#include "zek/gui/menus.h"
#include "zek/gui/recent_files.h"
#include "zek/io/aux_output.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace program_test {

inline void ignoreLine(const char*) {}

inline const char* prompt() {
    return "vorn> ";
}

inline int32_t executeText(void* arg) {
    return executeFile(nullptr, nullptr, static_cast<ResizText*>(arg));
}

// A folder of the test's files, removed afterwards; kept off /tmp, whose
// files the recent-files list takes for temporary ones.
class ScratchFolder {
  public:
    // The folder the tests started in (file dialogs move the current one).
    static const std::string& base() {
        static const std::string folder = std::filesystem::current_path().string();
        return folder;
    }
    // Where the folders go: the build tree, unless that lies under /tmp itself
    // (a checkout there), when /var/tmp does instead.
    static std::string parent() {
        const std::string& b = base();
        return isTemporaryRecentPath((b + "/").c_str()) ? std::string("/var/tmp") : b;
    }
    ScratchFolder() {
        std::string t = parent() + "/gui-scratch-XXXXXX";
        if (mkdtemp(t.data()) != nullptr) path_ = t;
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline FileSpec fileSpecOf(const std::string& path) {
    FileSpec file{};
    initFileSpecFromPathname(path.c_str(), &file);
    return file;
}

// Every line of the display buffer.
inline std::string displayText() {
    std::string all;
    char line[kDisplayLineMax + 1];
    for (int i = 0; i < displayLineCount(); ++i) {
        getLineFromOutputBuffer(i, line, sizeof line);
        all += std::string(line) + "\n";
    }
    return all;
}

// What a menu shows: a row's text, enabling and check mark by command id.
inline const PlatformMenu::Item* menuItem(int menuId, int commandId) {
    MenuDef* def = findMenuDefForMenuID(menuId);
    int row = findMenuRowForItemID(def, commandId);
    if (def == nullptr || def->menu == nullptr || row < 1 || size_t(row) > def->menu->items.size())
        return nullptr;
    return &def->menu->items[size_t(row - 1)];
}
// Enabled: the row and its menu.
inline bool itemEnabled(int menuId, int commandId) {
    const PlatformMenu::Item* i = menuItem(menuId, commandId);
    return i != nullptr && i->enabled && findMenuDefForMenuID(menuId)->menu->enabled;
}
inline bool itemChecked(int menuId, int commandId) {
    const PlatformMenu::Item* i = menuItem(menuId, commandId);
    return i != nullptr && i->checked;
}
inline std::string itemText(int menuId, int commandId) {
    const PlatformMenu::Item* i = menuItem(menuId, commandId);
    return i != nullptr ? i->text : "";
}
// Chooses the row that shows commandId, as a click in the menu would.
inline void chooseItem(int menuId, int commandId) {
    updateMenuBeforeShowing(menuId);
    handleMenuCommand(menuId, findMenuRowForItemID(findMenuDefForMenuID(menuId), commandId));
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hlReset();
        resetDisplayBuffer();
        resetEventLayerFlags();
        reopenMainEventQueue();
        ASSERT_TRUE(env_.start(ignoreLine));
        initVornCmdTable();
        outInfo.dBufSize = kDisplayBufFactoryKB;
        ASSERT_EQ(zek_initializeOutputBuffer(), 0);
        GuiProgramHooks program{};
        program.prompt = prompt;
        installGuiFrontEnd(program);
        setOutputNumRows(40);
        zek_io.errorStop = false;
        std::filesystem::create_directories(scratch_.file("prefs"));
        setPreferencesFolder(scratch_.file("prefs").c_str());
        ASSERT_EQ(zek_createMainWindow(), 0);
        showWindowInFront(mainWnData.window);
        ASSERT_EQ(zek_initializeDocList(), 0);
        ASSERT_EQ(initializeVornMenus(), 0);
        // The panels of the Open and Save As dialogs.
        hlDefineDialog("OpenDocument", {{2, HlKind::CheckBox, "Execute"},
                                        {3, HlKind::CheckBox, "Edit"},
                                        {4, HlKind::PushButton, "Help"}});
        hlDefineDialog("SaveFileAs", {{3, HlKind::Popup, nullptr}, {4, HlKind::PushButton, "Help"}});
    }
    void TearDown() override {
        hlSetEventLoopHook(nullptr);
        zek_finalizeDocList();
        finalizeVornMenus();
        removeGuiFrontEnd();
        zek_finalizeOutputBuffer();
        resetDisplayBuffer();
        env_.stop();
        resetSettingsStore();
        setRecentFilesClock(nullptr);
        hlReset();
        std::filesystem::current_path(ScratchFolder::base());
    }

    // Commands typed by the user: they run on the command thread while the
    // main thread waits in the event loop.
    int32_t run(const std::string& commands) {
        ResizText* text = createResizText(0, false);
        appendResizText(text, commands.data(), uint32_t(commands.size()));
        const int32_t result = runSecondaryThread(executeText, text);
        destroyResizText(text);
        return result;
    }

    static uint32_t treesInMemory() { return numTreesInBuffer(getMainTreeBuffer(activeDataInfo())); }

    static std::string display() { return displayText(); }
    static bool shown(const std::string& text) { return display().find(text) != std::string::npos; }
    static const PlatformMenu::Item* item(int menuId, int commandId) { return menuItem(menuId, commandId); }
    static bool enabled(int menuId, int commandId) { return itemEnabled(menuId, commandId); }
    static bool checked(int menuId, int commandId) { return itemChecked(menuId, commandId); }
    static std::string text(int menuId, int commandId) { return itemText(menuId, commandId); }
    static void choose(int menuId, int commandId) { chooseItem(menuId, commandId); }

    DataTestEnvironment env_;
    ScratchFolder scratch_;
};

} // namespace program_test
