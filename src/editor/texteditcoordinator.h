#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

#include "documents/textrange.h"
#include "linenumberview.h"
#include "markdownrestyler.h"
#include "markdownstyler.h"
#include "textcommand.h"

class EditorTextView;
class TextEditView;
struct CommandNotification;

// The companion of one editor pane (TextEditView): it carries every edit of the text
// view back into the pane's document, reports the caret's row and column and the
// paused scroll offset, redirects dictated text to the dictation anchor, lays the live
// styling on the text view's blocks, and runs the application-wide editor commands
// that arrive as notifications on the CommandBus.
//
// Commands. Sixteen notifications ("applyBold" ... "applyCodeBlock", "applyUndo",
// "applyRedo", "jumpToLine", "jumpToCharRange") act in one editor only. A notification
// whose object is an EditorTextView names its target: that editor acts, no other. A
// notification without such an object reaches EditorTextView::activeEditor(): the
// editor of the active window (else of the window active last), the one focused last
// there. The window layer routes a command to a particular editor by posting it with
// that editor as the object. After a command the coordinator runs its text-change
// handling, which stores the text and tells the pane only when the text really differs
// from the document's, so jumps and commands that change nothing leave the document
// untouched. "clearFindHighlights", "requestFindMatchCount" and "findReplaceQuery" go
// to the editors whose column they name. What a command does is looked up in a table
// (commandAction()); undo, redo, both jumps, clearing the find highlights and the
// formatting commands (TextFormatHelper) are built in; the find operations are added
// by setCommandAction().
class TextEditCoordinator : public QObject {
    Q_OBJECT
public:
    // Runs a command on a text view with the notification's user info. False when the
    // user info lacks what the command needs: nothing was done.
    using CommandAction = std::function<bool(EditorTextView& view, const QVariantMap& userInfo)>;

    // The commands that act in one editor (see above), in the order observed.
    static const QStringList& singleEditorCommands();
    // The column-addressed find notifications.
    static const QStringList& columnCommands();

    static void setCommandAction(const QString& name, CommandAction action);
    // The action of a command; empty when none is installed.
    static CommandAction commandAction(const QString& name);

    // Made by its pane, whose child it is; observes the notifications at once.
    explicit TextEditCoordinator(TextEditView* pane);
    ~TextEditCoordinator() override;

    TextEditView* pane() const { return m_pane; }
    EditorTextView* ownTextView() const { return m_ownTextView; }
    // Becomes the text view's delegate: its change check, edits and caret moves.
    void setOwnTextView(EditorTextView* textView);
    LineNumberView* lineNumberView() const { return m_lineNumberView; }
    void setLineNumberView(LineNumberView* view) { m_lineNumberView = view; }
    const std::optional<QString>& lastStyleSignature() const { return m_lastStyleSignature; }
    void setLastStyleSignature(const QString& signature) { m_lastStyleSignature = signature; }
    bool inDictationHijack() const { return m_inDictationHijack; }

    // Observes the notifications (again replacing earlier observations).
    void setupNotifications();
    // Reports the scroll offset to the pane once scrolling has paused for 0.25 s.
    void setupScrollTracking();

    // After an edit, or after a command: restyles when the text changed, and stores the
    // text in the pane's document and announces it when it differs from the document's.
    void textDidChange();
    // After a caret or selection move: reports the row and column.
    void textViewDidChangeSelection();
    // The change check of the text view: redirects dictated text (see DictationAnchor).
    bool shouldChangeText(TextRange range, const QString& replacement);

    // Sets the text view's font and colours from the settings, then restyles.
    void updateTextStyling(EditorTextView& view);
    // Lays the styling of the whole text on the text view's blocks. After one edit of the
    // text since the last styling, only the blocks whose styling that edit changed are
    // laid again (see MarkdownRestyler); otherwise every block.
    void applyDynamicFormatting(EditorTextView& view);

    // The row and column (both from 1) of a position in a text: rows end at LF, CR,
    // CR LF (one end), NEL, U+2028 and U+2029.
    static std::pair<qint64, qint64> caretRowColumn(QStringView text, qsizetype location);
    // Puts the caret at the start of a line (from 1) counted as caretRowColumn counts,
    // scrolls to it and focuses the view. A line past the last goes to the end of the
    // text.
    static void jumpToLine(qint64 line, EditorTextView& view);

    // --- Editing keys (texteditcoordinator_keys.cpp) ------------------------------------
    // They edit through the view's change check, as typing does.

    // A key's text command as the view offers it. True: handled here, and the view must
    // not perform it. Tab inserts the shown suggestion, else two spaces at the caret, or
    // indents the selected lines; Shift-Tab outdents them; Return continues a list item
    // (handleListContinuation); Escape clears the suggestions. Only Return on a line that
    // is not a list item is left to the view.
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
    void runSingleEditorCommand(const QString& name, const CommandNotification& notification);
    void runColumnCommand(const QString& name, const CommandNotification& notification);
    MarkdownStyler::Mode styleMode() const;
    void applyBaseFormatOnly(EditorTextView& view, bool onlyTheLastEdit);
    void applyLineFormats(EditorTextView& view);

    QPointer<TextEditView> m_pane;
    QPointer<EditorTextView> m_ownTextView;
    bool m_inDictationHijack = false;
    QList<QMetaObject::Connection> m_notificationObservers;
    QPointer<LineNumberView> m_lineNumberView;
    std::optional<QString> m_lastStyleSignature;
    QTimer m_scrollTrackingTimer;
    QMetaObject::Connection m_scrollConnection;

    MarkdownRestyler m_restyler;
    MarkdownStyler::FormatTable m_formats;
    QTextCharFormat m_baseFormat;
    bool m_hasFormats = false;
    quint64 m_styledGeneration = ~quint64(0);
    // The next styling lays every block: the text view, its whole text or the formats
    // changed since the last one.
    bool m_restyleAll = true;
};
