#include "src/common/trees/score_file_settings.h"

#include <cstring>

ScoreFileSettings sfopt{};

namespace {
// The name is given its default by the first command that offers the file.
bool gNameSetUp = false;
} // namespace

int initScoreFilename(char* save) {
    if (!gNameSetUp) {
        std::strcpy(sfopt.name, kDefaultScoreFilename);
        gNameSetUp = true;
    }
    if (save != nullptr) {
        std::strncpy(save, sfopt.name, kScoreFileNameSize - 1);
        save[kScoreFileNameSize - 1] = '\0';
    }
    return 0;
}

const char* getDefaultScoreFilename() {
    return kDefaultScoreFilename;
}
