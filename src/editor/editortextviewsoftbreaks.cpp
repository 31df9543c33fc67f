// EditorTextView: the block separators and their marks. The soft breaks that cut
// overlong lines into blocks (see EditorTextMapping) belong to the editor alone. Copied,
// typed over or deleted at, the line acts as if it were whole, and the caret crosses a
// cut with one key, as any character. Every edit leaves the text in the shape healEdit()
// describes.

#include "editortextview.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include "separatormarks.h"

using Break = EditorTextMapping::Break;

bool EditorTextView::rangeHoldsSoftBreak(qsizetype from, qsizetype to) const
{
    return m_mapping.softBreakCount() > 0 && m_mapping.softBreakCountBefore(to) != m_mapping.softBreakCountBefore(from);
}

void EditorTextView::joinLastStep(const std::function<void(QTextCursor&)>& change)
{
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    change(cursor);
    cursor.endEditBlock();
}

void EditorTextView::healEdit()
{
    const auto inShape = [this] {
        return m_pendingEditorChange && !m_mappingStale && m_mapping.editorLength() == document()->characterCount() - 1;
    };
    if (!inShape())
        return;
    m_healing = true;
    const Break common = m_mapping.newLineBreak();
    // The stretch the edits since the last sync touched, as it stands now; the changes
    // made here widen it as they are reported.
    const auto stretch = [this]() -> std::pair<qsizetype, qsizetype> {
        const qsizetype length = m_mapping.editorLength();
        const qsizetype from = std::clamp<qsizetype>(m_pendingEditorChange->position, 0, length);
        return {from, std::clamp<qsizetype>(from + m_pendingEditorChange->added, from, length)};
    };

    // Marks on characters that are not separators, and soft breaks next to a separator
    // or at an end of the text.
    {
        const auto [from, to] = stretch();
        const bool markedCharacters = SeparatorMarks::markedCharacterBetween(*document(), from, to);
        QList<qsizetype> strayCuts;
        const qsizetype length = m_mapping.editorLength();
        const qsizetype count = m_mapping.breaks().size();
        for (qsizetype i = m_mapping.separatorCountBefore(std::max<qsizetype>(from - 1, 0));
             i < count && m_mapping.separatorOffset(i) <= to; ++i) {
            if (m_mapping.breaks().at(i) != Break::soft)
                continue;
            const qsizetype at = m_mapping.separatorOffset(i);
            const bool afterSeparator = i > 0 && m_mapping.separatorOffset(i - 1) == at - 1;
            const bool beforeSeparator = i + 1 < count && m_mapping.separatorOffset(i + 1) == at + 1;
            if (at == 0 || at + 1 >= length || afterSeparator || beforeSeparator)
                strayCuts.append(at);
        }
        if (markedCharacters || !strayCuts.isEmpty()) {
            joinLastStep([&](QTextCursor& cursor) {
                if (markedCharacters)
                    SeparatorMarks::unmarkCharacters(cursor, from, to);
                for (auto at = strayCuts.crbegin(); at != strayCuts.crend(); ++at) {
                    cursor.setPosition(int(*at));
                    cursor.setPosition(int(*at + 1), QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                }
            });
        }
    }

    // A CR break directly followed by an LF break.
    if (inShape()) {
        const auto [from, to] = stretch();
        const QList<qsizetype> mended = m_mapping.crLfPairsToMend(from, to);
        if (!mended.isEmpty())
            joinLastStep([&](QTextCursor& cursor) {
                for (const qsizetype at : mended)
                    SeparatorMarks::setBreak(cursor, at, Break::crlf, common);
            });
    }

    // Blocks longer than an edit may leave.
    if (inShape()) {
        const auto [from, to] = stretch();
        const QTextBlock last = document()->findBlock(int(to));
        QList<qsizetype> cuts;
        for (QTextBlock block = document()->findBlock(int(from)); block.isValid(); block = block.next()) {
            if (block.length() - 1 > EditorTextMapping::longestEditedBlock)
                cuts.append(m_mapping.softBreaksWithin(block.position(), block.position() + block.length() - 1));
            if (block == last)
                break;
        }
        if (!cuts.isEmpty()) {
            // Last first, so that the positions before each cut stay as they are.
            joinLastStep([&](QTextCursor& cursor) {
                for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
                    cursor.setPosition(int(*cut));
                    QTextCharFormat format = SeparatorMarks::insertionFormat(cursor);
                    format.setProperty(SeparatorMarks::breakProperty, int(Break::soft));
                    cursor.insertBlock(cursor.blockFormat(), format);
                }
            });
        }
    }
    m_healing = false;
}
