/*
 * Defines the one settings object that the score file code shares.
 */
#include "src/common/exchange/score_file_settings.h"

ScoreFileSettings sfopt{};
