#pragma once

#include <QLabel>

class QPainter;

// A label for values of any shape (paths, identifiers, long words) in a narrow column:
// its plain text wraps at word boundaries where it can and anywhere where it must, on
// at most a given number of lines, the last of which ends in an ellipsis when the text
// goes on. It never asks for more width than it has; text() stays the whole text.
//
// The lines are laid out once per width and kept: nested layouts ask a label's height
// for the same few widths again and again, and each layout of its text shapes it anew.
// A new text or font lays them out again.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, int maximumLines = 2, QWidget* parent = nullptr);

    // How the text is cut into lines: as words, or as a path shown isolated (its lines
    // break between its names where they fit).
    enum class Breaks { words, pathNames };
    void setBreaks(Breaks breaks);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines as they are drawn at the given width.
    QStringList shownLines(int width) const;
    // How many times this label has laid out its text.
    int layoutCount() const { return m_layoutCount; }

    // The lines of the text in the font at the width, at most maximumLines of them: the
    // rule every wrapped label follows, for views that draw such texts themselves. A
    // line cut inside an isolated name keeps it isolated on each line.
    static QStringList wrappedLines(const QString& text, const QFont& font, int width, int maximumLines);
    // Draws the lines into area from its top, one line spacing of the font apart, each
    // aligned as asked (its horizontal part), in the painter's pen and in the painter's
    // layout direction (not one guessed from each line).
    static void paintLines(QPainter& painter, const QStringList& lines, const QRect& area, const QFont& font,
                           Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int m_maximumLines;
    Breaks m_breaks = Breaks::words;
    // The lines laid out at the last few widths, for the text they were laid out from.
    struct Laid {
        int width = -1;
        QStringList lines;
    };
    static constexpr int keptWidths = 4;
    mutable Laid m_laid[keptWidths];
    mutable int m_nextLaid = 0;
    mutable QString m_laidText;
    mutable int m_layoutCount = 0;
};
