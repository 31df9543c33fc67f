#pragma once

#include <QString>
#include <QStringView>

namespace TextRules {

// A text for a one-line place (a row of a list or tree): every line break, CR LF
// counted as one, shown as the symbol U+21B5, so that a name with a line break reads
// as one line instead of spilling into the next row.
QString shownOnOneLine(QStringView text);

} // namespace TextRules
