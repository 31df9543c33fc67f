/*
 * Defines the window code's logging category, with debug messages off by default.
 */
#include "windowlog.h"

Q_LOGGING_CATEGORY(lcWindow, "quillmere.window", QtInfoMsg)
