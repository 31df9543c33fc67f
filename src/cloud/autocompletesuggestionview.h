#pragma once

#include <QAbstractButton>
#include <QColor>

#include "platform/autocompleterecords.h"

// One row of the suggestion panel: the suggestion's text (at most two lines), under it
// its kind at the leading end and its confidence at the trailing end. The whole row is
// a flat button; the selected row stands on the accent colour.
class AutocompleteSuggestionView : public QAbstractButton {
    Q_OBJECT
public:
    struct Colors {
        QColor text;
        QColor secondary;
        QColor accent;
        QColor selectedText;
    };

    AutocompleteSuggestionView(const AutocompleteSuggestion& suggestion, bool selected, const Colors& colors,
                               QWidget* parent = nullptr);

    const AutocompleteSuggestion& suggestion() const { return m_suggestion; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The localisation key of a category's label: "heading", "code", "list" and "table"
    // have their own, every other value reads as text.
    static QString categoryLabelKey(const QString& category);
    // The confidence (a fraction) as a whole percentage, truncated towards zero, with
    // "%"; empty when it is not a finite number.
    static QString confidenceText(double confidence);
    // The text as drawn: at most two lines of the width, the second elided.
    static QStringList displayLines(const QString& text, const QFont& font, int width);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    QFont detailFont() const;

    AutocompleteSuggestion m_suggestion;
    bool m_selected = false;
    Colors m_colors;
};
