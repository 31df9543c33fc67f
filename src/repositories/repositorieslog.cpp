/*
 * Defines the module's logging category, with debug messages off by default.
 */
#include "repositorieslog.h"

Q_LOGGING_CATEGORY(lcRepositories, "quillmere.repositories", QtInfoMsg)
