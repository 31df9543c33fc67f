#include "inspectorrowlimit.h"

#include "clickablerow.h"
#include "foundation/textrules.h"
#include "inspectorstyle.h"
#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace InspectorRowLimit {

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
    QLabel* text = InspectorStyle::label(L10n::f(QStringLiteral("inspector.more_rows"), {qint64(hidden)}),
                                         InspectorStyle::systemFont(10), InspectorStyle::color(colors.accent), row);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    return int(std::max<qsizetype>(1, after - lines.cbegin()));
}

} // namespace InspectorRowLimit
