/*
 * Defines the conversion code's logging category, with debug messages off by default.
 */
#include "conversionlog.h"

Q_LOGGING_CATEGORY(lcConversion, "quillmere.conversion", QtInfoMsg)
