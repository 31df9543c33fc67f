/*
 * Defines the workspace logging category; its debug messages are off by default.
 */
#include "workspacelog.h"

Q_LOGGING_CATEGORY(lcWorkspace, "quillmere.workspace", QtInfoMsg)
