/*
 * Defines the updater's logging category, with debug messages off by default.
 */
#include "updaterlog.h"

Q_LOGGING_CATEGORY(lcUpdater, "quillmere.updater", QtInfoMsg)
