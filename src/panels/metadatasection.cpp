/*
 * Lays out the rows and badges once and afterwards replaces their text alone, so one section can
 * serve one document after another. update() and showWhileTextIsRead() both fill the title, path,
 * date and identity through showRowsWithoutText(); they differ in the author and the counts, which
 * are real in the first and pending in the second. Row text goes through setRow(), which finds the
 * label in m_values by the number of its Row. Until one of the two has run, the rows are empty and
 * the badges show 0.
 */
#include "metadatasection.h"

#include "documents/markdowndocument.h"
#include "foundation/isolatedtext.h"
#include "foundation/uuidtext.h"
#include "inspectorstyle.h"
#include "settings/l10n.h"
#include "settings/localizedformatters.h"
#include "statbadge.h"
#include "wrappedlabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MetadataSection::MetadataSection(const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("metadata"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(InspectorStyle::label(L10n::f(QStringLiteral("views.inspector.metadata")),
                                            InspectorStyle::headlineFont(), InspectorStyle::color(colors.text), this));
    // The order here is the order on screen. Each Row needs an entry, because setRow() and
    // rowValue() use the label they look up without testing it for null.
    const std::pair<Row, const char*> rows[] = {
        {Row::title, "views.inspector.title"},
        {Row::path, "views.inspector.path"},
        {Row::modified, "views.inspector.modified"},
        {Row::author, "views.inspector.author"},
        {Row::id, "views.inspector.id"},
    };
    for (const auto& [row, key] : rows) {
        auto* line = new QWidget(this);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(8);
        QLabel* label = InspectorStyle::label(L10n::f(QString::fromLatin1(key)), InspectorStyle::captionFont(),
                                              InspectorStyle::faint(colors, 0.55), line);
        label->setFixedWidth(72);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // At most two lines; a path or any other long word wraps where it must and the
        // rest is cut with an ellipsis, never beyond the column.
        auto* value = new WrappedLabel(QString(), 2, line);
        value->setFont(InspectorStyle::captionFont());
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, InspectorStyle::color(colors.text));
        value->setPalette(palette);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lineLayout->addWidget(label, 0, Qt::AlignTop);
        lineLayout->addWidget(value, 1, Qt::AlignTop);
        layout->addWidget(line);
        // A path breaks between its names where they fit.
        if (row == Row::path)
            value->setBreaks(WrappedLabel::Breaks::pathNames);
        m_values.insert(int(row), value);
    }
    auto* badges = new QWidget(this);
    auto* badgeLayout = new QHBoxLayout(badges);
    badgeLayout->setContentsMargins(0, 4, 0, 0);
    badgeLayout->setSpacing(6);
    // Words, lines, characters: update() fills the badges by index, so its counts must keep this
    // order.
    for (const char* key : {"views.inspector.words", "views.inspector.lines", "views.inspector.chars"}) {
        auto* badge = new StatBadge(L10n::f(QString::fromLatin1(key)), QStringLiteral("0"), colors, badges);
        badgeLayout->addWidget(badge, 1);
        m_badges.append(badge);
    }
    layout->addWidget(badges);
}

void MetadataSection::update(MarkdownDocument& document, const QString& settingsAuthor,
                             const std::optional<QString>& frontmatterAuthor)
{
    showRowsWithoutText(document);
    setRow(Row::author, authorOf(frontmatterAuthor, settingsAuthor));
    const DocumentStatsCore stats = document.documentStatsCore();
    // In the order of the badges made in the constructor. A new count needs an entry in both
    // places and a higher loop bound.
    const qint64 counts[] = {stats.words, stats.lines, stats.characters};
    for (int index = 0; index < 3; ++index)
        m_badges[index]->setValue(QString::number(counts[index]));
}

// Meant to be followed by update(): nothing here replaces the pending author and counts by itself.
void MetadataSection::showWhileTextIsRead(const MarkdownDocument& document)
{
    showRowsWithoutText(document);
    // Overwrites the author of the document shown before, which would otherwise stand beside the
    // new title.
    setRow(Row::author, pendingValue);
    for (StatBadge* badge : std::as_const(m_badges))
        badge->setValue(pendingValue);
}

void MetadataSection::showRowsWithoutText(const MarkdownDocument& document)
{
    // The title and the path keep their parts in order in every script.
    setRow(Row::title, IsolatedText::name(document.title()));
    // A document without a file URL has no path to show, so the row says that it is unsaved.
    setRow(Row::path, document.fileURL() ? IsolatedText::path(*document.fileURL())
                                         : L10n::f(QStringLiteral("views.inspector.unsaved")));
    setRow(Row::modified, LocalizedFormatters::formatDateMedium(document.lastModified()));
    setRow(Row::id, shortIdentity(UuidText::format(document.id())));
}

// Text and tip change together or not at all: equal text returns without touching the label, which
// spares a new layout when a refresh brings the same values. A label starts empty, so an empty
// first value leaves it without a tip.
void MetadataSection::setRow(Row row, const QString& text)
{
    if (QLabel* value = m_values.value(int(row)); value->text() != text) {
        value->setText(text);
        // A tip is laid out whole when it shows: a value of megabytes (an author in the
        // front matter) gives its start.
        constexpr qsizetype longestTip = 2000;
        // The label is given the whole text; the limit is for the tip alone. A text of 2000
        // characters is its own tip, one of 2001 gives its first 2000 and an ellipsis.
        value->setToolTip(text.size() > longestTip ? text.first(longestTip) + QChar(0x2026) : text);
    }
}

QString MetadataSection::rowValue(Row row) const
{
    return m_values.value(int(row))->text();
}

// QList::value() gives null for an index outside the list, negative ones included, so the test
// also guards the operator[] after it. Such an index gives an empty string.
QString MetadataSection::badgeValue(int index) const
{
    return m_badges.value(index) ? m_badges[index]->value() : QString();
}

// A missing front matter author and an empty one count the same: "" with the settings author "Ada"
// gives "Ada". Nothing is trimmed, so an author made of spaces counts as given and is shown.
QString MetadataSection::authorOf(const std::optional<QString>& frontmatterAuthor, const QString& settingsAuthor)
{
    if (frontmatterAuthor && !frontmatterAuthor->isEmpty())
        return *frontmatterAuthor;
    if (!settingsAuthor.isEmpty())
        return settingsAuthor;
    return QStringLiteral("\u2014");
}

// In a hyphenated id the first eight characters are the group before the first hyphen:
// "1B4E28BA-2FA1-..." becomes "1B4E28BA" and an ellipsis. A shorter text is kept whole and still
// gets the ellipsis.
QString MetadataSection::shortIdentity(const QString& idText)
{
    return idText.left(8) + QChar(0x2026);
}
