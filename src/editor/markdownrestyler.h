#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "markdownstyler.h"
#include "stylespan.h"

// Restyling after each edit, for the text view. It keeps the text and the per-line
// result of its last run, so that a keystroke costs little more than the lines it
// touched; what restyle() answers is always exactly
// MarkdownStyler::lineSpans(text, mode).
//
// Use: after every edit call restyle() with the editor's whole text (lines separated
// by '\n', as MarkdownStyler expects), then re-apply the formats of the lines listed
// by changedLines(); every other line's spans are the ones it had after the previous
// call. (A view that stores the spans it applied on each block may instead compare
// them with lines() block by block.) Above the styling limit the answer is empty, no
// line counts as changed and the text keeps the formats it has; the first restyle
// back within the limit reports every line.
class MarkdownRestyler {
public:
    const QList<StyleSpans>& restyle(QStringView text, MarkdownStyler::Mode mode);

    // The result of the last restyle().
    const QList<StyleSpans>& lines() const { return m_lines; }

    // Indices (in the last restyled text) of the lines whose spans may differ from
    // those the same line showed before that call: lines whose text is new (between
    // the unchanged lines at the start and at the end of the text) and unchanged
    // lines whose spans changed. Ascending. After the first call, or after a change
    // of mode, every line.
    const QList<qsizetype>& changedLines() const { return m_changed; }

    // Forgets the previous run: the next restyle() reports every line.
    void reset();

private:
    QString m_text;
    MarkdownStyler::Mode m_mode = MarkdownStyler::Mode::Markdown;
    bool m_hasRun = false;
    QList<StyleSpans> m_lines;
    QList<qsizetype> m_changed;
};
