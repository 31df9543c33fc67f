#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "markdownstyler.h"
#include "stylespan.h"

// Restyling after each edit, for the text view. The spans are always those of the
// whole text, exactly MarkdownStyler::lineSpans(text, mode); what the restyler keeps
// from its last run tells which lines need their formats laid again, so that a
// keystroke re-lays one or two blocks instead of all of them.
//
// After reported edits only the lines around them are styled again: the edited lines,
// widened to lines where no heading or quote can run on from outside (see
// MarkdownStyler::mayRunOn) and to the fenced code blocks that opened, closed or moved
// their fences; every other line keeps its spans. The places of the fences ("```")
// are kept up to date per edit, and the blocks are paired from them. So a keystroke
// reads a few lines, not the whole text. JSON is coloured whole each time.
//
// Use: report every change of the editor's document with noteEdit() (connect it to
// QTextDocument::contentsChange), and after each edit call restyle() with the
// editor's whole text (lines separated by '\n', as MarkdownStyler expects); then lay
// the formats of the lines listed by changedLines(). Every other line shows the spans
// it showed before. Without a reported edit the text is compared with the last one to
// find what changed. Above the styling limit the answer is empty, no line counts as
// changed and the text keeps the formats it has; the first restyle back within the
// limit reports every line.
class MarkdownRestyler {
public:
    // A change of the text since the last restyle(), in the offsets of the text as it
    // was when the change happened: `removed` units at `position` replaced by `added`
    // units. The lines this touches count as changed at the next restyle() even where
    // their text looks the same as before: QTextDocument may have given them new
    // blocks (typing "**b**" and a line break before a line "**b**" leaves a new block
    // with the old text). The text outside the reported changes must be as it was.
    void noteEdit(qsizetype position, qsizetype removed, qsizetype added);

    // How `text` ends its lines: with '\n', or with QTextDocument's block separator
    // U+2029 (the editor's own text, EditorTextMapping::editorText()), which is then
    // read as '\n' without a copy of the whole text being made.
    enum class LineEnds { lineFeed, blockSeparator };

    const QList<StyleSpans>& restyle(QStringView text, MarkdownStyler::Mode mode,
                                     LineEnds lineEnds = LineEnds::lineFeed);

    // The result of the last restyle().
    const QList<StyleSpans>& lines() const { return m_lines; }

    // Indices (in the last restyled text) of the lines whose formats must be laid
    // again after that call, ascending: the lines touched by the noted edits or whose
    // text differs (between the unchanged start and the unchanged end of the text),
    // and the other lines whose spans changed. After the first call, after a change
    // of mode, or back within the limit: every line.
    const QList<qsizetype>& changedLines() const { return m_changed; }

    // Forgets the previous run: the next restyle() reports every line.
    void reset();

private:
    void restyleWhole(const QString& text, MarkdownStyler::Mode mode, qsizetype editStart, qsizetype editEnd);
    void restyleAround(QStringView text, LineEnds lineEnds, qsizetype prefix, qsizetype oldEnd, qsizetype newEnd);
    qsizetype lineOf(qsizetype offset) const;
    qsizetype lineEnd(qsizetype line) const;

    QString m_text;
    // Where each line of m_text starts (the first at 0).
    QList<qsizetype> m_lineStarts;
    // Where "```" begins in m_text, and the fenced blocks they make.
    QList<qsizetype> m_fences;
    MarkdownStyler::FencedBlocks m_blocks;
    MarkdownStyler::Mode m_mode = MarkdownStyler::Mode::Markdown;
    bool m_hasRun = false;
    QList<StyleSpans> m_lines;
    QList<qsizetype> m_changed;
    // The union of the noted edits since the last restyle(), in current offsets;
    // empty when start > end.
    qsizetype m_editStart = 1;
    qsizetype m_editEnd = 0;
};
