/*
 * Defines the logging category that the HTTP code writes to.
 */
#include "httplog.h"

Q_LOGGING_CATEGORY(lcHttp, "quillmere.http")
