/*
 * Defines the panels' logging category, with debug messages off by default.
 */
#include "panelslog.h"

Q_LOGGING_CATEGORY(lcPanels, "quillmere.panels", QtInfoMsg)
