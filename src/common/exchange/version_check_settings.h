// Settings of the version check (CheckVersion): where the number of the
// newest build is asked for.  The time limit is gChkVersTimeout
// (status_settings.h).
#pragma once

#include "zek/cmd/cmd_options.h"

// Factory address of the update server: scheme, host and optional port,
// without a trailing '/'.
constexpr const char* kVersionServerFactory = "http://updates.vorn.example";
// Path of the current-version document on the update server.
constexpr const char* kCurrentVersionPath = "/vorn-distribution/current_dev_version";

// CheckVersion `server` (hidden): the update server's address; the request
// goes to this address followed by kCurrentVersionPath.
inline char gChkVersServer[kParamLongTextSize];
