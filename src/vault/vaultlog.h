#pragma once

#include <QLoggingCategory>

// The vault library's log: warnings name the file or object and the system's error text
// for every failure that is not shown to the user. Enable debug output with
// QT_LOGGING_RULES="quillmere.vault.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcVault)
