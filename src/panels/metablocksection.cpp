/*
 * Builds the section once, in the constructor: a header, a clickable row for each field shown, and
 * a last row for the fields past the limit. No method here changes the rows afterwards, so other
 * fields need a new section. The click handlers carry what they need, and the section does not
 * keep the hash it was built from.
 */
#include "metablocksection.h"

#include "clickablerow.h"
#include "elidinglabel.h"
#include "inspectorrowlimit.h"
#include "inspectorstyle.h"
#include "metablockrows.h"
#include "settings/l10n.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

MetaBlockSection::MetaBlockSection(const QHash<QString, QString>& fields, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("metaBlock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        InspectorStyle::headerRow(QStringLiteral("doc.text.magnifyingglass"), InspectorStyle::color(colors.text),
                                  L10n::f(QStringLiteral("inspector.meta_end_block.title")), colors, nullptr, this));
    auto* list = new QVBoxLayout;
    list->setSpacing(3);
    const QString tooltip = L10n::f(QStringLiteral("Klicken zum Kopieren"));
    // With maxRows + 3 fields, shown is maxRows and the last row counts 3; with maxRows or fewer,
    // shown is the field count and no last row is made.
    const qsizetype shown = std::min(fields.size(), InspectorRowLimit::maxRows);
    for (const auto& [key, value] : MetaBlockRows::sorted(fields, shown)) {
        auto* row = new ClickableRow(this);
        row->setObjectName(QStringLiteral("meta:") + key);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        // In its fixed width, a longer key is cut with an ellipsis instead of mid-letter.
        QLabel* name =
            InspectorStyle::elidingLabel(key, InspectorStyle::systemFont(10), InspectorStyle::faint(colors, 0.55), row);
        name->setFixedWidth(100);
        name->setObjectName(QStringLiteral("key"));
        rowLayout->addWidget(name, 0, Qt::AlignVCenter);
        auto* valueLabel = new ElidingLabel(InspectorRowLimit::shownValue(value), Qt::ElideRight, row);
        valueLabel->setObjectName(QStringLiteral("value"));
        valueLabel->setFont(InspectorStyle::systemFont(10));
        QPalette palette = valueLabel->palette();
        palette.setColor(QPalette::WindowText, InspectorStyle::color(colors.text));
        valueLabel->setPalette(palette);
        rowLayout->addWidget(valueLabel, 1, Qt::AlignVCenter);
        row->setToolTip(tooltip);
        // The handler keeps its own copy of the value, because the sorted list ends with the loop.
        // It copies the value itself, not the label's text, which has passed through shownValue().
        row->onClick = [value] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(value);
        };
        list->addWidget(row);
        // Both lists grow by one per pass, so the same index gives a row and its name.
        m_rows.append(row);
        m_keys.append(key);
    }
    if (fields.size() > shown) {
        // onShowInText is looked up at the click, so it can be set after construction; while it is
        // unset, a click does nothing.
        m_more = InspectorRowLimit::moreRow(
            fields.size() - shown, colors,
            [this] {
                if (onShowInText)
                    onShowInText();
            },
            this);
        list->addWidget(m_more);
    }
    layout->addLayout(list);
}
