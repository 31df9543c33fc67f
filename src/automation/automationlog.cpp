/*
 * Defines the log category of the automation code, enabled from info level up.
 */
#include "automationlog.h"

Q_LOGGING_CATEGORY(lcAutomation, "quillmere.automation", QtInfoMsg)
