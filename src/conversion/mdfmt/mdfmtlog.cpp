/*
 * Defines the log category, with debug messages off by default.
 */
#include "mdfmtlog.h"

Q_LOGGING_CATEGORY(lcMdfmt, "quillmere.mdfmt", QtInfoMsg)
