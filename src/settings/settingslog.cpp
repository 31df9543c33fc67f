/*
 * Defines the settings' logging category, which leaves out debug messages by default.
 */
#include "settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "quillmere.settings", QtInfoMsg)
