/*
 * Bounds what a list row displays and finds the text line for an offset. The three functions share
 * no state.
 */
#include "inspectorrowlimit.h"

#include "clickablerow.h"
#include "elidinglabel.h"
#include "foundation/textrules.h"
#include "inspectorstyle.h"
#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace InspectorRowLimit {

// Sizes count UTF-16 units: 1000 units come back unchanged, 1001 become the first 1000 plus the
// ellipsis. With a high surrogate at index 999, only 999 units are kept before it.
QString shownValue(const QString& value)
{
    if (value.size() <= maxShownCharacters)
        return value;
    qsizetype end = maxShownCharacters;
    // A surrogate pair is never cut in two.
    if (value.at(end - 1).isHighSurrogate())
        --end;
    return value.first(end) + QChar(0x2026);
}

ClickableRow* moreRow(qsizetype hidden, const TemplateColors& colors, std::function<void()> onShow, QWidget* parent)
{
    auto* row = new ClickableRow(parent);
    row->setObjectName(QStringLiteral("moreRows"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 0);
    // One line, cut at the tail in a narrow column.
    auto* text = new ElidingLabel(L10n::f(QStringLiteral("inspector.more_rows"), {qint64(hidden)}), Qt::ElideRight, row);
    text->setFont(InspectorStyle::systemFont(10));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, InspectorStyle::color(colors.accent));
    text->setPalette(palette);
    layout->addWidget(text, 1);
    row->setToolTip(L10n::f(QStringLiteral("inspector.more_rows.help")));
    row->onClick = std::move(onShow);
    return row;
}

int lineAt(QStringView text, qsizetype offset)
{
    const QList<TextRules::LineRange> lines = TextRules::enumerateLineRanges(text);
    const auto after = std::upper_bound(lines.cbegin(), lines.cend(), offset,
                                        [](qsizetype at, const TextRules::LineRange& line) { return at < line.start; });
    // The floor of 1 covers an empty list of lines and an offset before the first start.
    return int(std::max<qsizetype>(1, after - lines.cbegin()));
}

} // namespace InspectorRowLimit
