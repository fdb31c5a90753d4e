#include "src/common/exchange/score_file.h"

void closeScoreFile() { // STAND-IN
}
