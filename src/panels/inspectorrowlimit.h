#pragma once

#include <QString>
#include <QStringView>
#include <functional>

#include "settings/templatecolors.h"

class ClickableRow;
class QWidget;

// The bounds of the inspector's lists. A note may hold tens of thousands of meta-block
// fields or properties, or one value of megabytes: the inspector builds rows for the
// first ones only, and one last row counts the rest and leads to them in the text.
namespace InspectorRowLimit {

// The most rows a list builds.
inline constexpr qsizetype maxRows = 200;
// The most characters of a value a row shows (it is cut to one or two lines anyway);
// what a row copies or edits is the whole value.
inline constexpr qsizetype maxShownCharacters = 1000;

// The value as a row shows it: cut after maxShownCharacters, with an ellipsis.
QString shownValue(const QString& value);

// The row after the last one built: "and N more", which calls onShow on a click (the
// host shows them in the text).
ClickableRow* moreRow(qsizetype hidden, const TemplateColors& colors, std::function<void()> onShow, QWidget* parent);

// The line, counted from 1 as the editor's jump to a line counts, that holds offset.
int lineAt(QStringView text, qsizetype offset);

} // namespace InspectorRowLimit
