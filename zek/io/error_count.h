// How many errors have been shown: a command compares two readings to tell
// whether a failure it returns has been reported (errorMsg and showErrorMsg
// of messages.h count every error they show).
#pragma once

#include <cstdint>

// Errors shown since start-up.
uint64_t errorsShownCount();
