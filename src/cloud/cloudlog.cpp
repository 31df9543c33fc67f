/*
 * Defines the cloud code's log category; debug messages are off by default.
 */
#include "cloudlog.h"

Q_LOGGING_CATEGORY(lcCloud, "quillmere.cloud", QtInfoMsg)
