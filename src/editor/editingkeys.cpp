#include "editingkeys.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <algorithm>

#include "autocompletesource.h"
#include "editortextview.h"

using namespace Qt::StringLiterals;

namespace {

// The end of the line that holds a position, after its line break when it has one.
int lineEndAfterBreak(QStringView text, int position)
{
    const qsizetype found = text.indexOf(EditorTextMapping::blockSeparator, std::clamp(position, 0, int(text.size())));
    return found < 0 ? int(text.size()) : int(found) + 1;
}

// The same for a line of the document: past the soft breaks that cut it.
int documentLineEndAfterBreak(const EditorTextMapping& mapping, int position)
{
    const QList<EditorTextMapping::Break>& breaks = mapping.breaks();
    qsizetype separator = mapping.separatorCountBefore(std::clamp<qsizetype>(position, 0, mapping.editorLength()));
    while (separator < breaks.size() && breaks.at(separator) == EditorTextMapping::Break::soft)
        ++separator;
    return separator < breaks.size() ? int(mapping.separatorOffset(separator)) + 1 : int(mapping.editorLength());
}

void selectEditorRange(EditorTextView& view, int from, int to)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
}

// A decimal digit string plus one, without leading zeros: "009" gives "10" and a run
// of nines grows by a digit, however long it is.
QString incremented(QStringView digits)
{
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    QString number = digits.sliced(first).toString();
    qsizetype i = number.size() - 1;
    while (i >= 0 && number[i] == u'9') {
        number[i] = u'0';
        --i;
    }
    if (i < 0)
        number.prepend(u'1');
    else
        number[i] = QChar(char16_t(number[i].unicode() + 1));
    return number;
}

bool isAsciiDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

bool EditingKeys::doCommand(EditorTextView& view, TextCommand command)
{
    switch (command) {
    case TextCommand::insertTab:
        if (view.handleAutocompleteTab())
            return true;
        if (view.textCursor().hasSelection())
            indentSelectedLines(view, false);
        else
            insertAtCaret(view, u"  "_s);
        return true;
    case TextCommand::insertBacktab: indentSelectedLines(view, true); return true;
    case TextCommand::insertNewline: return handleListContinuation(view);
    case TextCommand::cancelOperation:
        if (AutocompleteSource* source = AutocompleteSource::shared())
            source->clearSuggestions();
        return true;
    }
    return false;
}

void EditingKeys::indentSelectedLines(EditorTextView& view, bool outdent)
{
    // Read in place, not copied: a copy held while the text changes would make the
    // edit copy the whole text. Nothing below reads it after the edit.
    const QString& text = view.mapping().editorText();
    const QTextCursor cursor = view.textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // The whole lines of the document under the selection (a line cut by soft breaks
    // is one line, all its blocks); a selection that ends right after a line break does
    // not reach into the next line.
    const EditorTextMapping& mapping = view.mapping();
    const int blockStart = int(mapping.documentLineStart(start));
    const int blockEnd = std::max(blockStart, documentLineEndAfterBreak(mapping, end > start ? end - 1 : end));

    // Each line changes at its start only: its line break, and every other character,
    // stays as it is. A block that continues a line cut by a soft break is the middle of
    // that line, not a line of its own: it is neither indented nor outdented.
    QList<EditorTextView::EditorEdit> edits; // the last line first
    int delta = 0;
    for (int line = blockStart; line < blockEnd;) {
        const int next = lineEndAfterBreak(text, line);
        const bool continues = mapping.softBreakCount() > 0 && mapping.blockContinuesLine(line);
        if (!continues) {
            const QStringView head = QStringView(text).sliced(line, std::min(2, next - line));
            int removed = 0;
            if (outdent && head.startsWith(u"  "))
                removed = 2;
            else if (outdent && (head.startsWith(u' ') || head.startsWith(u'\t')))
                removed = 1;
            if (!outdent) {
                edits.prepend({line, line, u"  "_s});
                delta += 2;
            } else if (removed > 0) {
                edits.prepend({line, line + removed, QString()});
                delta -= removed;
            }
        }
        if (next <= line)
            break;
        line = next;
    }
    // Lines that stay as they are are only selected: no empty step in the undo history.
    if (edits.isEmpty()) {
        selectEditorRange(view, blockStart, blockEnd);
        return;
    }
    view.applyEditorEdits(edits, blockStart, blockEnd + delta);
}

void EditingKeys::insertAtCaret(EditorTextView& view, const QString& text)
{
    const QTextCursor cursor = view.textCursor();
    const int caret = cursor.selectionStart() + int(text.size());
    view.applyEditorEdits({{cursor.selectionStart(), cursor.selectionEnd(), text}}, caret, caret);
    view.ensureCursorVisible();
}

bool EditingKeys::handleListContinuation(EditorTextView& view)
{
    static const QRegularExpression listItem(u"^([ \\t]*)([-*+]|\\d+\\.) (.*)$"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
    // Only the line up to the caret is read, and of a line cut by soft breaks only its
    // first blocks (the marker stands at its start): a Return in a long note copies no
    // more. The cuts are no characters of the line.
    const EditorTextMapping& mapping = view.mapping();
    const QTextCursor cursor = view.textCursor();
    const int caret = int(std::clamp<qsizetype>(cursor.selectionStart(), 0, mapping.editorLength()));
    const int start = int(mapping.documentLineStart(caret));
    const qsizetype readTo = std::min<qsizetype>(caret, start + 2 * (EditorTextMapping::softBreakWidth + 1));
    QString line = mapping.editorTextSlice(start, readTo - start);
    line.remove(EditorTextMapping::blockSeparator);
    const QRegularExpressionMatch match = listItem.match(line);
    if (!match.hasMatch())
        return false;

    const TextRange selection = view.selectedRange();
    if (!match.capturedView(3).isEmpty() || readTo < caret) {
        // A refused change still takes the key: the item is not split by a plain break.
        view.replaceCharacters(selection, u'\n' + match.captured(1) + nextListMarker(match.captured(2)) + u' ');
        return true;
    }
    // An item holding only its marker ends the list: the marker and the selection give
    // way to a plain line break, in one undo step.
    const qsizetype from = view.toDocumentOffset(start);
    view.replaceCharacters(TextRange{from, selection.location + selection.length - from}, u"\n"_s);
    return true;
}

QString EditingKeys::nextListMarker(const QString& marker)
{
    if (!marker.endsWith(u'.'))
        return marker;
    const QStringView digits = QStringView(marker).chopped(1);
    if (!isAsciiDigits(digits))
        return marker;
    return incremented(digits) + u'.';
}
