/*
 * Defines the preferences log category, with debug messages off by default.
 */
#include "preferenceslog.h"

Q_LOGGING_CATEGORY(lcPreferences, "quillmere.preferences", QtInfoMsg)
