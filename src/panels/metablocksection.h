#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "settings/templatecolors.h"

class ClickableRow;

// The fields of the document's trailing meta block, sorted by name; a click on a row
// puts its value (not its name) on the clipboard as plain text, replacing what was
// there. Only the first InspectorRowLimit::maxRows fields get a row; a last row counts
// the others and calls onShowInText on a click.
class MetaBlockSection : public QWidget {
    Q_OBJECT
public:
    MetaBlockSection(const QHash<QString, QString>& fields, const TemplateColors& colors, QWidget* parent = nullptr);

    const QList<ClickableRow*>& rows() const { return m_rows; }
    // The names in the order shown.
    QStringList keys() const { return m_keys; }
    // The row that counts the fields without a row of their own; null when every field
    // has one.
    ClickableRow* moreRow() const { return m_more; }

    std::function<void()> onShowInText;

private:
    QList<ClickableRow*> m_rows;
    QStringList m_keys;
    ClickableRow* m_more = nullptr;
};
