#include "src/common/models/ml_settings.h"

MLSettings ml{};
