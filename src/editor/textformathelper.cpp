#include "textformathelper.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editortextview.h"

using namespace Qt::StringLiterals;

namespace {

using Edit = EditorTextView::EditorEdit;

// The selection in editor positions. A text still coming into the view is given whole
// first: the commands edit the widget directly, and must edit all of the text.
std::pair<int, int> editorSelection(EditorTextView& view)
{
    view.finishLoadingText();
    const QTextCursor cursor = view.textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

// Makes the edits (from the last in the text to the first) as one undoable step; the
// view stores the new text once, when the step closes. Then selects [selectFrom,
// selectTo) of the new text.
void applyEdits(EditorTextView& view, const QList<Edit>& edits, int selectFrom, int selectTo)
{
    view.applyEditorEdits(edits, selectFrom, selectTo);
}

TextEditCoordinator::CommandAction action(void (*operation)(EditorTextView&))
{
    return [operation](EditorTextView& view, const QVariantMap&) {
        operation(view);
        return true;
    };
}

} // namespace

void TextFormatHelper::insertHeading(EditorTextView& view, int level)
{
    const QString prefix = QString(std::max(level, 0), u'#') + u' ';
    const auto [start, end] = editorSelection(view);
    const int caret = end + int(prefix.size());
    applyEdits(view, {Edit{start, start, prefix}}, caret, caret);
}

void TextFormatHelper::toggleWrap(EditorTextView& view, const QString& marker)
{
    const int m = int(marker.size());
    const auto [start, end] = editorSelection(view);
    if (start == end) {
        applyEdits(view, {Edit{start, start, marker + marker}}, start + m, start + m);
        return;
    }
    const QString& text = view.mapping().editorText();
    const int length = end - start;
    const bool before = start >= m && QStringView(text).sliced(start - m, m) == marker;
    const bool after = end + m <= text.size() && QStringView(text).sliced(end, m) == marker;
    if (before && after) {
        applyEdits(view, {Edit{end, end + m, {}}, Edit{start - m, start, {}}}, start - m, start - m + length);
        return;
    }
    applyEdits(view, {Edit{end, end, marker}, Edit{start, start, marker}}, start + m, start + m + length);
}

void TextFormatHelper::insertLinePrefix(EditorTextView& view, const QString& prefix)
{
    const int p = int(prefix.size());
    const auto [start, end] = editorSelection(view);
    // The document's line: a block after a soft break goes on the line before it.
    const int line = int(view.mapping().documentLineStart(start));
    applyEdits(view, {Edit{line, line, prefix}}, start + p, end + p);
}

void TextFormatHelper::insertHorizontalRule(EditorTextView& view)
{
    const QString rule = u"\n---\n"_s;
    const auto [start, end] = editorSelection(view);
    const int caret = start + int(rule.size());
    applyEdits(view, {Edit{start, end, rule}}, caret, caret);
}

void TextFormatHelper::toggleCodeBlock(EditorTextView& view)
{
    const QString fence = u"```"_s;
    const auto [start, end] = editorSelection(view);
    if (start == end) {
        // The caret goes on the empty line: after the opening fence and its line break.
        const int caret = start + int(fence.size()) + 1;
        applyEdits(view, {Edit{start, start, fence + u"\n\n"_s + fence}}, caret, caret);
        return;
    }
    const QString opening = fence + u'\n';
    const QString closing = u'\n' + fence;
    const int caret = end + int(opening.size() + closing.size());
    applyEdits(view, {Edit{end, end, closing}, Edit{start, start, opening}}, caret, caret);
}

void TextFormatHelper::insertLink(EditorTextView& view)
{
    const auto [start, end] = editorSelection(view);
    if (start == end) {
        applyEdits(view, {Edit{start, start, u"[text](url)"_s}}, start + 1, start + 5);
        return;
    }
    // "[" + selected text + "](url)": "url" starts three units after the selected text.
    const int url = end + 3;
    applyEdits(view, {Edit{end, end, u"](url)"_s}, Edit{start, start, u"["_s}}, url, url + 3);
}

QList<std::pair<QString, TextEditCoordinator::CommandAction>> TextFormatHelper::commandActions()
{
    return {
        {u"applyBold"_s, action([](EditorTextView& view) { toggleWrap(view, u"**"_s); })},
        {u"applyItalic"_s, action([](EditorTextView& view) { toggleWrap(view, u"*"_s); })},
        {u"applyCode"_s, action([](EditorTextView& view) { toggleWrap(view, u"`"_s); })},
        {u"applyHeading1"_s, action([](EditorTextView& view) { insertHeading(view, 1); })},
        {u"applyHeading2"_s, action([](EditorTextView& view) { insertHeading(view, 2); })},
        {u"applyHeading3"_s, action([](EditorTextView& view) { insertHeading(view, 3); })},
        {u"applyBulletList"_s, action([](EditorTextView& view) { insertLinePrefix(view, u"- "_s); })},
        {u"applyNumberedList"_s, action([](EditorTextView& view) { insertLinePrefix(view, u"1. "_s); })},
        {u"applyQuote"_s, action([](EditorTextView& view) { insertLinePrefix(view, u"> "_s); })},
        {u"applyLink"_s, action(&insertLink)},
        {u"applyHorizontalRule"_s, action(&insertHorizontalRule)},
        {u"applyCodeBlock"_s, action(&toggleCodeBlock)},
    };
}
