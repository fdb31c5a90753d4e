/*
 * Defines the zero-initialised import and export settings records, one of each.
 */
#include "src/common/exchange/import_export_settings.h"

ImportSettings imprt{};
ExportSettings exprt{};
