/*
 * Defines the lcPlatform logging category, whose debug messages are off by default.
 */
#include "platformlog.h"

Q_LOGGING_CATEGORY(lcPlatform, "quillmere.platform", QtInfoMsg)
