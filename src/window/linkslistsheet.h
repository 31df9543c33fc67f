#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

#include "documentlinks.h"
#include "settings/templatecolors.h"

class QLabel;
class QListView;
class QPushButton;

// The links of the current document, in text order, as a window-modal sheet: a
// header with the count and Done (Escape), then one row per link (icon by kind, the
// label, and the target below it when it differs). Choosing a row -- a click, or Return,
// Enter or Space on the current row -- calls onSelect with its link and closes the sheet.
//
// The rows are drawn by a list view, not made of widgets: a note may hold tens of
// thousands of links, and a widget per link held the window for seconds while the sheet
// opened and again while it closed. Only the rows in sight are painted; a row's height
// follows from whether it shows the target, without laying out its text.
class LinksListSheet : public QDialog {
    Q_OBJECT
public:
    LinksListSheet(const QList<DocumentLinkItem>& links, const TemplateColors& colors, QWidget* parent = nullptr);
    ~LinksListSheet() override;

    // Inside a row: padding left and right, above and below; between the icon and the
    // texts, and between the label and the target. Between two rows.
    static constexpr int rowPaddingX = 10;
    static constexpr int rowPaddingY = 6;
    static constexpr int iconSize = 16;
    static constexpr int iconGap = 10;
    static constexpr int lineGap = 2;
    static constexpr int rowSpacing = 6;
    static constexpr int cornerRadius = 6;

    std::function<void(const DocumentLinkItem&)> onSelect;

    const QList<DocumentLinkItem>& links() const { return m_links; }
    // Calls onSelect with the link and closes the sheet, as choosing its row does.
    void choose(qsizetype index);

    // The parts a user works with: the list of rows (none when there are no links), the
    // line that says there are none, and Done.
    QListView* listView() const { return m_list; }
    QLabel* emptyLine() const { return m_empty; }
    // The header: the count of links in the interface language.
    QLabel* heading() const { return m_heading; }
    QPushButton* doneButton() const { return m_done; }
    // The lines the row shows: its label, then its target when that differs.
    QStringList rowLines(qsizetype index) const;
    // The row's tinted box in the list's viewport as laid out now (the space below it,
    // before the next row, left out); empty when it is not laid out.
    QRect rowRect(qsizetype index) const;

private:
    // Words the header, Done and the empty line anew (a language switch); the rows and
    // the row the keyboard is on stay.
    void retranslate();

    QList<DocumentLinkItem> m_links;
    QLabel* m_heading = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_done = nullptr;
};
