#pragma once

#include <QString>

#include "textcommand.h"

class EditorTextView;

// The editing keys of the editor panes: Tab, Shift-Tab, Return and Escape, as the text
// view offers them as text commands (see EditorTextView::setTextCommandHandler). They
// edit through the view's change check, as typing does.
class EditingKeys {
public:
    EditingKeys() = delete;

    // A key's text command. True: handled here, and the view must not perform it. Tab
    // inserts the shown suggestion, else two spaces at the caret, or indents the
    // selected lines; Shift-Tab outdents them; Return continues a list item
    // (handleListContinuation); Escape clears the suggestions. Only Return on a line
    // that is not a list item is left to the view.
    static bool doCommand(EditorTextView& view, TextCommand command);
    // Return in a list item ("- ", "* ", "+ ", "12. " after any spaces and tabs, up to
    // the caret): with text after the marker, a line break, the same indentation and the
    // next marker replace the selection. On an item that holds only its marker, a plain
    // line break replaces the marker and the selection: the list ends with an empty
    // line. Either is one undo step, and true also when the change check refused it.
    // False for any other line: the view inserts its line break.
    static bool handleListContinuation(EditorTextView& view);
    // Indents (two spaces before every line) or outdents (two leading spaces, else one
    // space or tab, go) the whole lines under the selection, and selects them. Lines
    // that stay as they are leave no step in the undo history.
    static void indentSelectedLines(EditorTextView& view, bool outdent);
    // The marker of the next list item: a number marker counts on ("9." gives "10.",
    // "007." gives "8.", with no limit on the number of digits); others stay.
    static QString nextListMarker(const QString& marker);

private:
    // Puts a text in place of the selection, as one undoable step, the caret after it.
    static void insertAtCaret(EditorTextView& view, const QString& text);
};
