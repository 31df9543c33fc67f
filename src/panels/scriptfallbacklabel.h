#pragma once

#include <QLabel>
#include <QList>
#include <QTextLayout>
#include <memory>
#include <utility>

// A one-line plain-text label whose styled face (italic, oblique) may hold fewer scripts
// than the upright one: a family's oblique face often lacks Arabic or Persian where its
// upright face draws them, and the toolkit then draws boxes. Each run of one script that
// the styled face cannot draw is drawn in the label's font made upright instead; every
// other run keeps the style. text() stays the whole text.
class ScriptFallbackLabel : public QLabel {
    Q_OBJECT
public:
    explicit ScriptFallbackLabel(const QString& text, QWidget* parent = nullptr);

    // The runs (positions in text()) drawn upright because the styled face has no glyph
    // for them; empty for an upright font.
    QList<QTextLayout::FormatRange> uprightRuns() const;
    // The font a position of text() is drawn with.
    QFont fontAt(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Runs of one script each, common and inherited characters taken into the run
    // around them: [start, end) pairs in text().
    static QList<std::pair<int, int>> scriptRuns(const QString& text);
    void refresh() const;
    // The text laid out on one line with the upright runs; valid after refresh().
    QTextLayout& layout() const;

    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable bool m_measured = false;
    mutable QList<QTextLayout::FormatRange> m_upright;
    mutable std::unique_ptr<QTextLayout> m_layout;
};
