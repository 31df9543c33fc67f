#pragma once

#include <QString>

// The message shown for a failed action script: known error numbers and words of its
// error output become a German sentence that says what to do; anything else becomes
// its last error line, cleaned and cut to 140 characters.
namespace ScriptErrorText {

QString humanize(const QString& errorText, const QString& scriptName);

} // namespace ScriptErrorText
