/*
 * Defines the editor's logging category; debug messages are off by default.
 */
#include "editorlog.h"

Q_LOGGING_CATEGORY(lcEditor, "quillmere.editor", QtInfoMsg)
