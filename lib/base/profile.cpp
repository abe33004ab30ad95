/*
 * Null means no profiling: ProfileStage then neither starts its timer nor adds time.
 */
#include "lib/base/profile.h"

ConversionProfile* conversionProfile = nullptr;
