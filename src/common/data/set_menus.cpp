#include "src/common/data/set_menus.h"

#include "zek/thread/command_thread.h"

namespace {

int32_t rebuildMenusOnMainThread() {
    return updateAllNexObjMenus();
}

} // namespace

void requestSetMenuUpdate(int) {
    // Every menu is rebuilt from the lists; which ones changed only saves work.
    runFunctionFromMainThread(rebuildMenusOnMainThread);
}

int updateAllNexObjMenus() {
    return 0;
}
