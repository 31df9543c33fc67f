/*
 * Defines the documents' logging category; debug messages are off by default.
 */
#include "documentslog.h"

Q_LOGGING_CATEGORY(lcDocuments, "quillmere.documents", QtInfoMsg)
