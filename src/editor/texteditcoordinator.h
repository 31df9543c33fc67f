#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <utility>

#include "documents/textrange.h"
#include "findcontroller.h"
#include "linenumberview.h"
#include "livestyling.h"

class EditorTextView;
class TextEditView;
struct CommandNotification;

// The companion of one editor pane (TextEditView): it carries every edit of the text
// view back into the pane's document, reports the caret's row and column and the
// paused scroll offset, redirects dictated text to the dictation anchor, keeps the
// live styling of the text view (LiveStyling) and its find and replace
// (FindController), and runs the application-wide editor commands that arrive as
// notifications on the CommandBus.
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
// untouched. What such a command does is an action of this coordinator
// (commandAction()): undo, redo, both jumps and the formatting commands
// (TextFormatHelper). Undo, redo and the formatting commands given while typed input
// waits for the text (EditorTextView::runInTurn) wait in turn with it.
//
// The find bar's notifications ("clearFindHighlights", "requestFindMatchCount",
// "findReplaceQuery") go to the editor they name as their object (a bar names its
// pane's); without one, to the editors whose column they name, or to every editor when
// they name none. They are read into FindRequests (FindNotifications) and handed to the
// find controller, and each step and count is answered with "findMatchCount", whose
// object is this editor's text view.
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

    // Made by its pane, whose child it is; observes the notifications at once.
    explicit TextEditCoordinator(TextEditView* pane);
    ~TextEditCoordinator() override;

    TextEditView* pane() const;
    EditorTextView* ownTextView() const { return m_ownTextView; }
    // Becomes the text view's delegate: its change check, edits and caret moves; the
    // find controller and the styling work on it from now on.
    void setOwnTextView(EditorTextView* textView);
    LineNumberView* lineNumberView() const { return m_lineNumberView; }
    void setLineNumberView(LineNumberView* view) { m_lineNumberView = view; }
    bool inDictationHijack() const { return m_inDictationHijack; }

    FindController& findController() { return m_findController; }
    LiveStyling& styling() { return m_styling; }
    const LiveStyling& styling() const { return m_styling; }

    // What a single-editor command does in this editor; empty when it does nothing.
    CommandAction commandAction(const QString& name) const { return m_commandActions.value(name); }
    // Replaces it for this editor (an empty action: the command does nothing here).
    void setCommandAction(const QString& name, CommandAction action);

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

    // The row and column (both from 1) of a position in a text: rows end at LF, CR,
    // CR LF (one end), NEL, U+2028 and U+2029.
    static std::pair<qint64, qint64> caretRowColumn(QStringView text, qsizetype location);
    // Puts the caret at the start of a line (from 1) counted as caretRowColumn counts,
    // scrolls to it and focuses the view. A line past the last goes to the end of the
    // text.
    static void jumpToLine(qint64 line, EditorTextView& view);

private:
    void runSingleEditorCommand(const QString& name, const CommandNotification& notification);
    void runColumnCommand(const QString& name, const CommandNotification& notification);

    QPointer<TextEditView> m_pane;
    QPointer<EditorTextView> m_ownTextView;
    bool m_inDictationHijack = false;
    QList<QMetaObject::Connection> m_notificationObservers;
    QPointer<LineNumberView> m_lineNumberView;
    QTimer m_scrollTrackingTimer;
    QMetaObject::Connection m_scrollConnection;
    QHash<QString, CommandAction> m_commandActions;

    FindController m_findController;
    LiveStyling m_styling;
};
