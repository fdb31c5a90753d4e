#include "src/common/data/set_menus.h"

#include <atomic>

#include "zek/thread/command_thread.h"

namespace {

// Set by the graphical program once its menus exist; read by the command
// thread when it asks for a rebuild.
std::atomic<int (*)()> sRebuilder{nullptr};

int32_t rebuildMenusOnMainThread() {
    return updateAllNexObjMenus();
}

} // namespace

void requestSetMenuUpdate(int) {
    // Every menu is rebuilt from the lists; which ones changed only saves work.
    if (sRebuilder.load() != nullptr) runFunctionFromMainThread(rebuildMenusOnMainThread);
}

int updateAllNexObjMenus() {
    int (*rebuild)() = sRebuilder.load();
    return rebuild != nullptr ? rebuild() : 0;
}

void setSetMenuRebuilder(int (*rebuild)()) {
    sRebuilder.store(rebuild);
}
