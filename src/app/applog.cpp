/*
 * Defines the program's log category; debug messages are off by default.
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "quillmere.app", QtInfoMsg)
