#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "documents/markdowndocument.h"
#include "findpanestate.h"
#include "settings/templatecolors.h"
#include "texteditcoordinator.h"
#include "documents/textedit.h"
#include "textmerge.h"

class AppSettings;
class EditorTextView;
class FindBarSlot;
class QLabel;
class FindReplaceBar;
class LineNumberView;
class MarkdownDocument;

// The editor pane of a window column: the text view with its line-number gutter,
// bound to one document.
//
// The document is the pane's text binding. Its content is shown in the text view (line
// breaks kept byte for byte, see EditorTextMapping); every edit that changes the text
// is stored back at once with MarkdownDocument::updateContent (of the edited range only,
// see storeViewText) and announced with textChanged, so whatever reads the content
// (a save, the workspace) finds the text on screen.
// A text equal to the document's is never stored, so showing a document, moving the
// caret, jumping and commands that change nothing leave it unmodified. When the
// document's content changes from outside, the pane shows the new text: an edit the
// document offers (MarkdownDocument::editContent, such as a property written from the
// inspector) as an edit of the view's own, one step of its undo history, when the view
// held the text from before it; any other change by replacing the view's text, which
// starts the undo history afresh.
//
// The pane follows the settings it shows, each as it changes: the theme, font size,
// line spacing, padding, colour scheme and the following of the system appearance
// restyle it once, as a change of document kind does (see styleSignature()); the
// line-numbers setting shows or hides the gutter and the word-wrap setting rewraps the
// text, both without restyling. A change that names no setting (the desktop's
// appearance) re-reads them all.
//
// Above the text the pane hosts its find bar (FindReplaceBar) while the find state's
// `visible` flag is set; the bar moves in from the top edge and fades in, and leaves
// the same way. The bar speaks for the pane's column (columnName()). The Find menu's
// items (Ctrl+F, and Ctrl+Alt+F with the replace row) post "openFindBar"
// (FindNotifications); the pane answers that notification when it names this pane's
// text view, or names none and this pane's editor is the active one. Escape, in the
// bar or in the text, closes it. Main thread only.
class TextEditView : public QWidget {
    Q_OBJECT
public:
    using Coordinator = TextEditCoordinator;

    // `settings` null means the shared settings.
    explicit TextEditView(std::shared_ptr<MarkdownDocument> document = {}, AppSettings* settings = nullptr,
                          QWidget* parent = nullptr);
    ~TextEditView() override;

    const std::shared_ptr<MarkdownDocument>& document() const { return m_document; }
    void setDocument(std::shared_ptr<MarkdownDocument> document);
    AppSettings& settings() const { return *m_settings; }

    // The document is JSON: JSON colouring instead of Markdown styling.
    bool isJSON() const { return m_isJSON; }
    void setIsJSON(bool isJSON);
    // The document is plain text: the base style only.
    bool isPlainText() const { return m_isPlainText; }
    void setIsPlainText(bool isPlainText);
    // "left" or "right" in split mode; none for the single editor.
    const std::optional<QString>& splitColumnTag() const { return m_splitColumnTag; }
    void setSplitColumnTag(const std::optional<QString>& tag);
    // The split column tag, or "single".
    QString columnName() const;
    // Vertical scroll offset (the scroll bar's value, in lines) restored, once the
    // event loop next runs, whenever the text is (re)loaded; 0 restores nothing. Set
    // it before setDocument().
    double initialScrollY() const { return m_initialScrollY; }
    void setInitialScrollY(double offset) { m_initialScrollY = offset; }

    EditorTextView* textView() const { return m_textView; }
    // The strip above the text that says how much of a long text is in while it comes
    // into the view in pieces; hidden otherwise.
    QLabel* loadingStrip() const { return m_loadingStrip; }
    LineNumberView* lineNumberView() const { return m_lineNumberView; }
    TextEditCoordinator* coordinator() const { return m_coordinator; }

    // The inputs that decide the look of the text, joined with "|": theme id, font size,
    // line spacing, padding, colour scheme, whether themes follow the system appearance,
    // and "1" or "0" for a dark background, JSON and plain text.
    QString styleSignature() const;
    // Brings the pane in line with all its inputs: the document's text, the style
    // signature and the line-numbers and word-wrap settings.
    void refresh();
    // How the text is styled: JSON colouring, the base style of plain text, or Markdown.
    MarkdownStyler::Mode styleMode() const;

    // --- The find bar --------------------------------------------------------------------

    // The state of the pane's find bar. The window root may keep its own copy: it
    // hears of every change through findStateChanged and writes with setFindState.
    const FindPaneState& findState() const { return m_findState; }
    // Takes a new find state: the bar shows while `visible` is set and reacts to the
    // change as to its own (a new query counts again).
    void setFindState(const FindPaneState& state);
    // Shows the bar and puts the focus into its search field; `showReplace` shows or
    // hides the replace row, none leaves it as it is.
    void showFindBar(std::optional<bool> showReplace = std::nullopt);
    // Hides the bar, or shows it as showFindBar() does.
    void toggleFindBar();
    // The bar shown (also while it moves in); null while hidden or leaving.
    FindReplaceBar* findBar() const { return m_findBar; }

    // Stores an edited text in the document (or, without one, in the pane). False, and
    // nothing stored, when it equals the text held.
    bool storeEditedText(const QString& text);
    // Stores the text view's text as storeEditedText() does, after an edit. When the text
    // held is still the view's text from before that edit, only the edited stretch is
    // replaced (MarkdownDocument::updateContent of a range), so that typing in a long
    // text never copies it whole; the result is the same.
    bool storeViewText();

signals:
    // After an edit that changed the text. The whole text, in the document's form, is
    // the document's content (or textView()->documentText()); it is not handed along, so
    // that a keystroke in a long text need not lay its edit onto the content at once.
    void textChanged();
    // The caret's row and column, both from 1, after every caret or selection move.
    void cursorChanged(qint64 row, qint64 column);
    // Ctrl-click on a wikilink: open or create its target.
    void openWikilink(const QString& target);
    // The vertical scroll offset, once scrolling has paused.
    void scrollChanged(double offset);
    // The find state after every change, from the bar or from setFindState.
    void findStateChanged(const FindPaneState& state);

private:
    void settingChanged(const QString& setting);

    // --- How a change of the note reaches the view (texteditviewchanges.cpp) ------------
    //
    // A change of the bound text made elsewhere takes one of three paths:
    enum class ChangePath {
        // The view held the text from before the change and the document offers the
        // change as edits (made elsewhere, or typed, undone or redone in the other column):
        // the view takes them as an edit of its own, one step of its undo history, carets
        // and selections staying with their text.
        takeOfferedEdit,
        // The view shows the bound text afresh (its undo history starts anew).
        showAfresh,
        // Input held for the note waits for its text (still coming in), or changes made
        // elsewhere before still wait: the change waits in turn in the note's queue behind
        // what was given before it, and is laid onto what that made (bringInOutsideChange).
        waitInTurn,
    };
    // Where the view's text stands to the bound text; the state the three paths go by.
    struct TextSync {
        // The view's text generation and the bound text's revision when the two were last
        // equal; none since the pane took a document.
        struct Point {
            quint64 generation = 0;
            quint64 revision = 0;
        };
        std::optional<Point> equal;
        // The bound text the next change that waits in turn is made to, as the pane last
        // saw it while its text came in or changes waited (shared with the document, not
        // copied); empty when none wait.
        QString waitedBase;
        // Changes made elsewhere that wait in turn in the note's queue: until they are in,
        // the view's text is not the note's, and the pane neither shows the note's text
        // afresh nor shares it. Let go with the queue (HeldInput::drained).
        int changesWaiting = 0;
    };
    TextSync m_sync;
    // The path a change of the bound text takes now.
    ChangePath changePath() const;
    void documentContentChanged();
    // Whether changes made elsewhere still wait in turn in the note's queue.
    bool changesWaitInTurn() const;
    // Holds the change just made to the note behind the input that waits for it.
    void waitInTurn();
    // A change of the note's text made elsewhere while input waited for it, brought in in
    // its turn: `edits` (in the coordinates of `base`) laid onto what was typed since,
    // with the change of the document's own state that goes with them (undone and
    // redone with them), if any.
    // `revision` is the note's content revision the change made. A rename's links
    // (`linkRewrite`) are taken outside the history (EditorTextView::applyEditsOutsideHistory).
    void bringInOutsideChange(const QString& base, const QList<TextEdit>& edits,
                              const std::function<void()>& undoWith, const std::function<void()>& redoWith,
                              quint64 revision, const MarkdownDocument::LinkRewrite* linkRewrite = nullptr);
    // The queue of the note shown emptied: nothing that waited in turn is left.
    void heldInputDrained();
    // Shows the bound text unless the view holds it already; true when it replaced the
    // view's text.
    bool showBoundText();
    // Notes in the document the line break the view took for its text, when the document
    // holds none yet (see MarkdownDocument::typedLineBreak).
    void noteTypedLineBreak();
    // Takes the edit the document offers as an undoable edit of the view, when the view
    // held the text from before it; true when the view then holds the bound text.
    bool takeOfferedEdit();
    // Makes edits the note holds already, of content revision `revision`, in the view (in
    // turns when they are many), the view then holding the note's text; true when it
    // does, or will once they are all in.
    bool takeEditsTheNoteHolds(const QList<TextEdit>& edits, const std::function<void()>& undoWith,
                               const std::function<void()>& redoWith, bool continuing, quint64 revision);
    // Takes a rename's link edits, of content revision `revision`, as no step of the undo
    // history: the history made again over them (EditorTextView::applyEditsOutsideHistory),
    // in turns when it takes long, the view then holding the note's text; true when it
    // does, or will once the history is made.
    bool takeLinkRewrite(const QList<TextEdit>& edits, const MarkdownDocument::LinkRewrite& linkRewrite,
                         quint64 revision);
    // A rename that changed nothing of the note's text: the history takes its links, in
    // the note's turn.
    void takeHistoryLinkRewrite(const std::shared_ptr<const MarkdownDocument::LinkRewrite>& linkRewrite);
    // The edits of content revision `revision` are all in the view (whole), or were let
    // go for a text shown afresh (or could not be made: the note's text is shown afresh).
    void offeredEditLanded(bool whole, quint64 revision);
    // Takes the edit of a range made elsewhere (the other column's typing, undo or redo,
    // MarkdownDocument::lastRangeEdit) as an edit of the view, when the view held the
    // text from before it: an undo or redo as the same move of the view's own history when
    // its next step made the same change, else as a step of its own; the caret stays with
    // its text. True when the view then holds the bound text.
    bool takeEditMadeElsewhere();
    bool followHistoryMove(const MarkdownDocument::RangeEdit& made);
    // After the view took an edit of the document: whether it holds the bound text now
    // (noted so), judged as cheaply as the edit was made.
    bool holdsTakenEdit();
    // The undo steps of the view when it last stored an edit or took one: an edit stored
    // with as many joined the step before it.
    int m_storedUndoSteps = -1;
    // Below this length a text the view took an edit into is compared whole with the
    // bound text.
    static constexpr qsizetype comparedWholeBelow = qsizetype(1) << 20;
    // Lets the view share the bound text of this revision once it next asks for it,
    // instead of keeping a copy of its own.
    void shareBoundTextLater();
    // Restyles when the style signature changed; true when it did.
    bool restyleIfChanged();
    void restyleText();
    void configureTextContainer();
    void applyAppearance();
    void updateGutterAppearance();
    void updateGutterVisibility();
    void scheduleScrollRestore();
    // While a long text comes into the view: the strip shows how much is in; once it is
    // all in, the scroll offset to restore is restored.
    void textLoadingChanged(bool loading);
    void showLoadProgress(double share);
    QString boundText() const;
    quint64 boundRevision() const;
    // Whether the view's text is known to equal the bound text: nothing changed either
    // since they were last found or made equal.
    bool viewHoldsBoundText() const;
    void noteViewHoldsBoundText(quint64 boundRevision);
    void presentFindBar();
    void dismissFindBar();
    // After the bar changed the find state.
    void findBarStateChanged();
    TemplateColors findBarColors() const;

    std::shared_ptr<MarkdownDocument> m_document;
    QMetaObject::Connection m_documentConnection;
    QMetaObject::Connection m_historyRewriteConnection;
    AppSettings* m_settings = nullptr;
    bool m_isJSON = false;
    bool m_isPlainText = false;
    std::optional<QString> m_splitColumnTag;
    double m_initialScrollY = 0;
    QString m_detachedText;
    quint64 m_detachedRevision = 0;
    QMetaObject::Connection m_drainedConnection;
    bool m_refreshing = false;
    bool m_takingOfferedEdit = false;

    FindPaneState m_findState;
    FindBarSlot* m_findBarSlot = nullptr;
    QLabel* m_loadingStrip = nullptr;
    FindReplaceBar* m_findBar = nullptr;

    EditorTextView* m_textView = nullptr;
    LineNumberView* m_lineNumberView = nullptr;
    TextEditCoordinator* m_coordinator = nullptr;
};
