#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "texteditcoordinator.h"

class EditorTextView;

// The formatting commands of the editor: edits of the selection, or of the line that
// holds it, made on the user's behalf.
//
// Each command is one step of the text view's undo history and reaches the document
// through the view's ordinary text-change path, once. The commands edit the text
// directly: the view's change check is not asked (the editing keys, which go through
// it, are TextEditCoordinator's). Positions are worked out in the editor's form of the
// text, where every line break is one separator, so CR LF documents come out right:
// inserted line breaks take the document's own line break, and the selection the
// view reports is in document units as always. A text still coming into the view (see
// EditorTextView::isLoadingText) is given whole before a command reads the selection.
class TextFormatHelper {
public:
    TextFormatHelper() = delete;

    // Inserts `level` number signs and a space at the start of the selection (at the
    // caret, not at the line start); the selected text stays. The caret ends after the
    // selected text, with nothing selected.
    static void insertHeading(EditorTextView& view, int level);
    // Without a selection: two markers with the caret between them. With one: removes
    // the markers that stand right before and right after it when both are there, else
    // puts one on each side; the same text stays selected.
    static void toggleWrap(EditorTextView& view, const QString& marker);
    // Puts a prefix at the start of the line that holds the start of the selection; the
    // same characters stay selected. Existing prefixes are not looked at.
    static void insertLinePrefix(EditorTextView& view, const QString& prefix);
    // Replaces the selection by a line break, "---" and a line break; the caret ends
    // after them.
    static void insertHorizontalRule(EditorTextView& view);
    // Without a selection: a fence, an empty line and a fence, with the caret on the
    // empty line. With one: a fence line before and after the selected text, the caret
    // after the closing fence. A fence is never removed.
    static void toggleCodeBlock(EditorTextView& view);
    // Without a selection: "[text](url)" with "text" selected. With one: the selected
    // text as the link's text and "url" selected.
    static void insertLink(EditorTextView& view);

    // The formatting commands by notification name: "applyBold", "applyItalic",
    // "applyCode", "applyHeading1" to "applyHeading3", "applyBulletList",
    // "applyNumberedList", "applyQuote", "applyLink", "applyHorizontalRule" and
    // "applyCodeBlock".
    static QList<std::pair<QString, TextEditCoordinator::CommandAction>> commandActions();
};
