#pragma once

#include <QLoggingCategory>

// The conversion library's own log. Its C interface reports only that something
// failed; warnings here keep the reason a lower library gave (libzip's error text and
// the like). Enable debug output with QT_LOGGING_RULES="quillmere.mdfmt.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcMdfmt)
