/*
 * Defines the foundation code's logging category; debug messages are off by default.
 */
#include "foundationlog.h"

Q_LOGGING_CATEGORY(lcFoundation, "quillmere.foundation", QtInfoMsg)
