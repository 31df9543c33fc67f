/*
 * Defines the templates log category, with debug output off by default.
 */
#include "templateslog.h"

Q_LOGGING_CATEGORY(lcTemplates, "quillmere.templates", QtInfoMsg)
