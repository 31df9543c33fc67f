#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "documentlinks.h"
#include "settings/templatecolors.h"

class QVBoxLayout;

// The links of the current document, in text order, as a window-modal sheet: a
// header with the count and Done (Escape), then one row per link (icon by kind, the
// label, and the target below it when it differs). Choosing a row calls onSelect
// with its link and closes the sheet.
class LinksListSheet : public QDialog {
    Q_OBJECT
public:
    LinksListSheet(const QList<DocumentLinkItem>& links, const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void(const DocumentLinkItem&)> onSelect;

    const QList<DocumentLinkItem>& links() const { return m_links; }
    // The row buttons, in list order (tests click them).
    QList<class QAbstractButton*> rowButtons() const { return m_rows; }

private:
    QList<DocumentLinkItem> m_links;
    QList<QAbstractButton*> m_rows;
};
