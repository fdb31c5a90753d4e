/*
 * Closes the shared score file if its stream is still open.
 */
#include "src/common/exchange/score_file.h"

#include "src/common/trees/score_file_settings.h"
#include "zek/io/stream.h"

int closeScoreFile() {
    if (sfopt.stream == nullptr) return 0;
    return closeStream(&sfopt.stream);
}
