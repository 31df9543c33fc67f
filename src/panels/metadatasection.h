#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <optional>

#include "settings/templatecolors.h"

class MarkdownDocument;
class QLabel;
class StatBadge;

// The inspector's second section, always shown: the title "views.inspector.metadata",
// five label and value rows (title, path, last change, author, identity) and three
// count badges (words, lines, characters) of one document.
class MetadataSection : public QWidget {
    Q_OBJECT
public:
    enum class Row { title, path, modified, author, id };

    explicit MetadataSection(const TemplateColors& colors, QWidget* parent = nullptr);

    // Shows the document with the front matter's "author" value read from its text
    // beforehand (FrontmatterValueReader, away from the window), and the settings'
    // default author where it has none.
    void update(MarkdownDocument& document, const QString& settingsAuthor,
                const std::optional<QString>& frontmatterAuthor);
    // Shows what describes the document without its text (title, path, last change,
    // identity) and leaves the author and the counts, which its text gives, at
    // pendingValue until update() brings them: a long text is worked through away from
    // the main thread, and meanwhile the section must not show another document's.
    void showWhileTextIsRead(const MarkdownDocument& document);
    static inline const QString pendingValue = QStringLiteral("\u2026");

    QString rowValue(Row row) const;
    // The label that shows a row's value.
    QLabel* valueLabel(Row row) const { return m_values.value(int(row)); }
    QString badgeValue(int index) const;

    // The author shown: the frontmatter's "author" when it is not empty, else the
    // settings' author when it is not empty, else an em dash.
    static QString authorOf(const std::optional<QString>& frontmatterAuthor, const QString& settingsAuthor);
    // The identity row: the first eight characters of the upper-case hyphenated id and
    // an ellipsis.
    static QString shortIdentity(const QString& idText);

private:
    void showRowsWithoutText(const MarkdownDocument& document);
    void setRow(Row row, const QString& text);

    QHash<int, QLabel*> m_values;
    QList<StatBadge*> m_badges;
};
