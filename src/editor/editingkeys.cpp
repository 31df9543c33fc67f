#include "editingkeys.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <algorithm>

#include "autocompletesource.h"
#include "editortextview.h"

using namespace Qt::StringLiterals;

namespace {

// The start of the line that holds a position of the editor's text.
int lineStart(QStringView text, int position)
{
    int start = std::clamp(position, 0, int(text.size()));
    while (start > 0 && text[start - 1] != EditorTextMapping::blockSeparator)
        --start;
    return start;
}

// The end of the line that holds a position, after its line break when it has one.
int lineEndAfterBreak(QStringView text, int position)
{
    const qsizetype found = text.indexOf(EditorTextMapping::blockSeparator, std::clamp(position, 0, int(text.size())));
    return found < 0 ? int(text.size()) : int(found) + 1;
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
            view.insertPlainText(u"  "_s);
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
    // The whole lines under the selection; a selection that ends right after a line
    // break does not reach into the next line.
    const int blockStart = lineStart(text, start);
    const int blockEnd = std::max(blockStart, lineEndAfterBreak(text, end > start ? end - 1 : end));
    const QStringView block = QStringView(text).sliced(blockStart, blockEnd - blockStart);

    const bool endsWithBreak = block.endsWith(EditorTextMapping::blockSeparator);
    QList<QStringView> lines = block.split(EditorTextMapping::blockSeparator);
    if (endsWithBreak)
        lines.removeLast();
    // A block that continues a line cut by a soft break is the middle of that line, not
    // a line of its own: it is neither indented nor outdented, and joins the text before
    // it without a line break, as the file has it.
    const EditorTextMapping& mapping = view.mapping();
    QString result;
    bool changed = false;
    qsizetype lineOffset = blockStart;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        const bool continues = mapping.softBreakCount() > 0 && mapping.blockContinuesLine(lineOffset);
        if (i > 0 && !continues)
            result += u'\n';
        lineOffset += line.size() + 1;
        if (continues)
            result += line;
        else if (!outdent)
            result += u"  "_s, result += line;
        else if (line.startsWith(u"  "))
            result += line.sliced(2);
        else if (line.startsWith(u' ') || line.startsWith(u'\t'))
            result += line.sliced(1);
        else
            result += line;
        changed = changed || (!continues && (!outdent || line.startsWith(u' ') || line.startsWith(u'\t')));
    }
    if (endsWithBreak)
        result += u'\n';

    // Lines that stay as they are are only selected: no empty step in the undo history.
    if (changed) {
        const qsizetype from = view.toDocumentOffset(blockStart);
        const qsizetype to = view.toDocumentOffset(blockEnd);
        if (!view.replaceCharacters(TextRange{from, to - from}, result))
            return;
    }
    selectEditorRange(view, blockStart, changed ? blockStart + int(result.size()) : blockEnd);
}

bool EditingKeys::handleListContinuation(EditorTextView& view)
{
    static const QRegularExpression listItem(u"^([ \\t]*)([-*+]|\\d+\\.) (.*)$"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
    // Only the line up to the caret is read: a Return in a long note copies no more.
    const EditorTextMapping& mapping = view.mapping();
    const QTextCursor cursor = view.textCursor();
    const int caret = int(std::clamp<qsizetype>(cursor.selectionStart(), 0, mapping.editorLength()));
    const int start = int(mapping.lineStart(caret));
    const QString line = mapping.editorTextSlice(start, caret - start);
    const QRegularExpressionMatch match = listItem.match(line);
    if (!match.hasMatch())
        return false;

    const TextRange selection = view.selectedRange();
    if (!match.capturedView(3).isEmpty()) {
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
