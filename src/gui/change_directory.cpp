// The File menu's "Change Default Directory...": the user chooses a folder,
// which becomes the current directory as with the `cd` command.
#include "src/gui/program_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/io/file_names.h"

int doChangeDirectoryCmd() {
    FileSpec current;
    const char* initial = getCurrentDirSpec(&current) != nullptr ? current.path : nullptr;
    char path[kPathnameBufferSize] = "";
    const int result = chooseFolderDlg("Choose a folder to become the new default directory", initial, path);
    if (result != 0) return result;
    // The change reports its own failure; the command has its folder either way.
    changeCurrentDirectory(path);
    return 0;
}
