#pragma once

#include <QList>
#include <QString>

#include "foundation/printfformat.h"

// The messages of the action and skill runners. A run's result keeps its fixed German
// wording, which scripts receive as it is: it is the German string table's text of the
// message's key ("automation.result.…"), so the wording and its translations stay one.
// What the window shows is the same message read back and looked up in the interface
// language.
namespace ActionMessage {

// The message under key as a run reports it: the German table's text, formatted with
// the arguments (numbers without digit grouping); the English text where German lacks
// the key.
QString german(const QString& key, const QList<FormatArg>& args = {});

// A run's message or detail in the interface language: a text german() made (whatever
// its arguments) looked up again, a text argument read back the same way (a failure
// inside a failure); any other text (a path, a script's own error, a skill's output)
// as it came. A count too large for a number is shown as it came.
QString shown(const QString& message);

} // namespace ActionMessage
