#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "settings/templatecolors.h"

class ClickableRow;

// The fields of the document's trailing meta block, sorted by name; a click on a row
// puts its value (not its name) on the clipboard as plain text, replacing what was
// there.
class MetaBlockSection : public QWidget {
    Q_OBJECT
public:
    MetaBlockSection(const QHash<QString, QString>& fields, const TemplateColors& colors, QWidget* parent = nullptr);

    const QList<ClickableRow*>& rows() const { return m_rows; }
    // The names in the order shown.
    QStringList keys() const { return m_keys; }

private:
    QList<ClickableRow*> m_rows;
    QStringList m_keys;
};
