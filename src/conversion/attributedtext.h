#pragma once

#include <QList>
#include <QString>
#include <optional>

// Plain text with the font size of each stretch of it: what the rich-text fallback
// readers (Office Open XML paragraphs, RTF) make of a document. Positions count UTF-16
// code units, as in QString.
class AttributedText {
public:
    struct FontRun {
        qsizetype start = 0;
        qsizetype length = 0;
        std::optional<double> pointSize; // none: the text has no font of its own
    };

    const QString& text() const { return m_text; }
    const QList<FontRun>& runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Adds text in a font of that size; a run that continues the last one's size
    // extends it.
    void append(const QString& piece, std::optional<double> pointSize);

    // The font size of the character at index, or none (no font, or outside the text).
    std::optional<double> pointSizeAt(qsizetype index) const;

private:
    QString m_text;
    QList<FontRun> m_runs;
};
