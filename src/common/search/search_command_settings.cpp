/*
 * Defines the searches' shared option records once, each zeroed by empty braces.
 */
#include "src/common/search/search_command_settings.h"

HSearchOptions hs{};
ExactSearchOptions bbex{};
FreqDistOptions fdopt{};
