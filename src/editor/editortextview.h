#pragma once

#include <QFuture>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/textedit.h"
#include "documents/textrange.h"
#include "editortextmapping.h"
#include "editortextviewturns.h"
#include "foundation/expected.h"
#include "heldinput.h"
#include "linenumberview.h"
#include "textcommand.h"

class AppSettings;
struct CompanionSteps;
struct HistoryRemake;
class QDropEvent;
class QMimeData;
class QPropertyAnimation;
class QTimer;

// The text view of every editor pane.
//
// It holds the document's text in two forms (EditorTextMapping): the document's own,
// byte for byte with its line breaks, which everything outside the view reads and
// writes, and QTextDocument's, which the widget edits. Ranges and offsets in its
// interface are UTF-16 units of the document text unless a name says otherwise. Each
// edit reaches the mapping as QTextDocument reports it (contentsChange): only the
// changed stretch is read, so a keystroke costs about the same in a long text as in a
// short one, apart from moving the shorter side of the text in memory (TextSplice).
// Which break each block separator stands for (a line break of a kind other than the
// note's common one, or a soft break that cuts a long line) QTextDocument keeps itself,
// in the separator's character format (SeparatorMarks): it stays with its separator
// through every edit, undo and redo. Text an edit puts in never carries a mark, so a
// line break typed, pasted or put in by a command is the note's own; a text taken whole
// marks exactly the separators whose break is not the note's common one.
//
// The keys that edit are carried out by the view itself, each as one edit block closed
// before the text is laid out again (see editortextviewkeys.cpp).
//
// Beyond a plain text edit it
// - records, per window, which editor was focused last, so that window-wide commands
//   reach the right editor (activeEditor());
// - keeps a dictation anchor (DictationAnchor);
// - shows an input method the document's lines whole, a long line's rows joined, and
//   takes its offsets back into rows (editortextviewinputmethod.cpp);
// - turns files dropped on it into one "dropFileInEditorWindow" notification each;
// - shows the AI suggestions of the registered AutocompleteSource in a small panel
//   window, and moves among them with Up and Down;
// - opens wikilinks on Ctrl-click;
// - draws a bar left of every block-quote line;
// - hosts the line-number gutter in its left viewport margin, and the text padding;
// - lays its text out with space below every line (LineSpacingLayout).
//
// The pane (TextEditView) and its coordinator set it up; character formats are laid
// on the blocks' layouts by the coordinator and never enter the text or its undo
// history. Highlights of other kinds (find matches, ...) are extra selections kept by
// kind. Main thread only.
class EditorTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    static inline const QString dropFileNotification = QStringLiteral("dropFileInEditorWindow");
    // The extra-selection kind of find highlights.
    static inline const QString findHighlightKind = QStringLiteral("find");
    // Space kept inside the text area on every side (QTextDocument's document margin);
    // the rest of the padding lies in the viewport margins. Block-quote bars are drawn
    // in it, so it is set once, before any text, and never changed.
    static constexpr int innerMargin = 10;

    explicit EditorTextView(QWidget* parent = nullptr);
    ~EditorTextView() override;

    // --- Fields set by the pane -------------------------------------------------------

    // The shared settings; null until the pane sets them. Without them no suggestion is
    // requested, Tab keeps its ordinary meaning and no block-quote bars are drawn.
    AppSettings* settings() const { return m_settings; }
    void setSettings(AppSettings* settings);

    // "left" or "right" in a split editor; none for the single editor.
    const std::optional<QString>& splitColumnTag() const { return m_splitColumnTag; }
    void setSplitColumnTag(const std::optional<QString>& tag) { m_splitColumnTag = tag; }
    // The split column tag, or "single".
    QString columnName() const;

    // --- Text ------------------------------------------------------------------------

    // Replaces the whole text. Not undoable (the undo history starts afresh); the
    // text's line breaks are kept for the way back. Line breaks typed take
    // `newLineBreak`, or without it the text's most common one.
    //
    // A text of piecewiseLoadLength() units or more is mapped on a pool thread and then
    // reaches the widget in pieces of about loadPieceLength() units and at most
    // loadPieceLines() lines, whole lines each, one
    // piece per turn of the event loop, so that the window (and whatever else the main
    // thread serves) answers meanwhile. Until the last piece is in, isLoadingText() is
    // true: the view is read-only and its text is never stored anywhere (the document
    // keeps the whole text all along; documentText() is empty until the mapping is
    // there), and whatever would edit it or select in it (replaceCharacters, applyEdit,
    // setSelectedRange, a suggestion) first waits for the mapping and gives the rest at
    // once. Keys pressed, text an input method composes and the commands that edit
    // meanwhile (runInTurn) wait too, held for the owner of the text (setInputOwner), and
    // are handled in order once the text is all in, as if it had been there at once. A
    // new text replaces one that is still coming in; what was held for that one stays
    // with its owner, for when its text is shown again.
    void setDocumentText(const QString& text, std::optional<EditorTextMapping::Break> newLineBreak = std::nullopt);
    static constexpr qsizetype defaultPiecewiseLoadLength = qsizetype(1) << 20;
    static constexpr qsizetype defaultLoadPieceLength = qsizetype(1) << 17;
    static constexpr qsizetype defaultLoadPieceLines = 2048;
    // From this length on (units) a selection is copied as plain text straight from the
    // mapping, not through a rich fragment.
    static constexpr qsizetype largeSelectionLength = qsizetype(1) << 20;
    qsizetype piecewiseLoadLength() const { return m_piecewiseLoadLength; }
    qsizetype loadPieceLength() const { return m_loadPieceLength; }
    qsizetype loadPieceLines() const { return m_loadPieceLines; }
    // Other lengths (tests use short ones); they apply from the next setDocumentText.
    void setPiecewiseLoadLengths(qsizetype threshold, qsizetype piece, qsizetype lines = defaultLoadPieceLines)
    {
        m_piecewiseLoadLength = std::max<qsizetype>(threshold, 1);
        m_loadPieceLength = std::max<qsizetype>(piece, 1);
        m_loadPieceLines = std::max<qsizetype>(lines, 1);
    }
    bool isLoadingText() const { return m_pieceLoad.has_value(); }
    // Counts the texts given (setDocumentText).
    quint64 takenTexts() const { return m_takenTexts; }
    // The share of the text in the widget while it comes in pieces (0 to 1); 1 otherwise.
    double loadedShare() const;
    // Gives the rest of a text that is coming in pieces at once, and makes the edits still
    // under way (editsUnderWay()) and the rest of a long paste (pasteUnderWay()).
    void finishLoadingText();
    // What typed input waits with: the owner of the text shown (the note's document),
    // whose HeldInput keeps what was typed for that text across views, tab switches and
    // other notes shown meanwhile; the view itself without one (null). Set before the
    // owner's text is given; landHeldInput() then hands on what the owner holds.
    void setInputOwner(QObject* owner);
    QObject* inputOwner() const;
    HeldInput& heldInput() const;
    // While a file is read that is to take the place of the text shown (an empty
    // untitled note that the file's note takes over), what is typed here waits for it as
    // it waits for a text coming in pieces: it is held, marked as awaited, and goes to
    // the owner of the text given meanwhile (setInputOwner), once that text is all in;
    // when the wait ends without one, it lands in the text shown. What was held before
    // the wait (for a text still coming in) stays with its own text.
    void setAwaitingText(bool awaiting);
    bool isAwaitingText() const { return m_awaitingText; }
    // The note whose text comes into the view is about to be left for another one while
    // input waits for it: what is given for it after it is shown again lands as on a
    // note shown afresh, in a history of its own with the caret at the start
    // (startHistoryAfresh(), in its turn).
    void noteTextLeft();
    // The undo history starts afresh and the caret goes to the start, as when a text is
    // shown (setDocumentText); the text stays.
    void startHistoryAfresh();
    // Ends the wait for this view only, as another note is about to be shown here: what
    // waited stays with the owner of the text shown, neither landing nor going to the
    // next text, until it is handed on (HeldInput::moveTo) or that text is shown again.
    void stopAwaitingText();
    // Whether typed input or commands wait for the text shown (coming in, or awaited).
    bool holdsWaitingInput() const;
    // Handles, in order, what the owner of the text shown holds, unless its text still
    // comes in or is awaited (then it lands once that is over).
    void landHeldInput();
    // Runs a command given while typed input waits (a text coming in pieces or awaited)
    // in its turn among that input: once everything typed before it has been handled,
    // with the text it was meant for, as if that text had been there at once; at once
    // when nothing waits. A command that waits goes with the note's other held input; the
    // second form is given the view that then shows the note.
    void runInTurn(std::function<void()> command);
    void runInTurn(std::function<void(EditorTextView&)> command);
    // The text in the document's form, current after every edit.
    const QString& documentText() const { return m_mapping.documentText(); }
    qsizetype documentLength() const { return m_mapping.documentLength(); }
    // Shares a text equal to documentText(), such as the content it was just stored in,
    // so that the view keeps no copy of its own (see EditorTextMapping).
    void adoptDocumentText(const QString& text) { m_mapping.adoptDocumentText(text); }
    // The same, with the text taken from `source` only when someone asks for it.
    void adoptDocumentTextLater(EditorTextMapping::DocumentTextSource source)
    {
        m_mapping.adoptDocumentTextLater(std::move(source));
    }
    const EditorTextMapping& mapping() const { return m_mapping; }
    // A document offset as a QTextDocument position, and back.
    int toEditorPosition(qsizetype documentOffset) const;
    qsizetype toDocumentOffset(int editorPosition) const;
    // Increases with every change of the text (also with setDocumentText).
    quint64 textGeneration() const { return m_textGeneration; }
    // What the last editorTextChanged changed: in the document text (documentText() holds
    // the `added` units at `position`, which replaced `removed` units of the text of the
    // generation before) and in editor positions (the union of the ranges QTextDocument
    // reported). None after setDocumentText, until the next edit.
    const std::optional<EditorTextMapping::Change>& lastDocumentChange() const { return m_lastDocumentChange; }
    const std::optional<EditorTextMapping::Change>& lastEditorChange() const { return m_lastEditorChange; }
    // The `added` units of lastDocumentChange(), when that was one edit; none when
    // several came at once (read them from documentText()).
    const std::optional<QString>& lastDocumentChangeText() const { return m_lastDocumentChangeText; }

    // The selection: its start and length.
    TextRange selectedRange() const;
    // Selects a range (clamped to the text). While a dictation anchor lies before the
    // end of the text, a request for a caret at the very end selects the anchor.
    void setSelectedRange(TextRange range);

    // Asked before replaceCharacters() changes the text; false refuses the change.
    using ChangeCheck = std::function<bool(TextRange range, const QString& replacement)>;
    void setChangeCheck(ChangeCheck check) { m_changeCheck = std::move(check); }
    // Replaces a range (clamped to the text) by a text in the document's form, as one
    // undoable step, after asking the change check; the caret ends after the new text.
    // False when the check refused.
    bool replaceCharacters(TextRange range, const QString& text);

    // One replacement in the editor's text: positions are those of QTextDocument, the
    // text has '\n' (or U+2029) for each line break.
    struct EditorEdit {
        int from = 0;
        int to = 0;
        QString text;
    };
    // Makes the edits, given from the last in the text to the first so that each leaves
    // the positions of the ones before it valid, as one undoable step (no change check is
    // asked), then selects from `selectFrom` to `selectTo` (positions of the edited text,
    // clamped). Line breaks the edits put in are the note's common one.
    void applyEditorEdits(const QList<EditorEdit>& edits, int selectFrom, int selectTo);

    // Replaces a range (clamped to the text) by a text in the document's form as one
    // undoable step made elsewhere: the caret and the selection stay with the text
    // around them, no change check is asked and no suggestion is requested. Each line
    // break of the text keeps its kind (a CR LF stays CR LF in an LF note). A change
    // made elsewhere with the edit (`undoWith` takes it back, `redoWith` makes it again)
    // joins the step: Undo and Redo run it with the text. A `continuing` edit joins the
    // step of the edit applied before it while that is still the history's last step
    // (nothing typed, undone or redone since), as typed keys join one step.
    void applyEdit(TextRange range, const QString& text, std::function<void()> undoWith = {},
                   std::function<void()> redoWith = {}, bool continuing = false);
    // Several edits made elsewhere at once (ascending in the offsets of the document text
    // before them, apart, see TextEdit) as one undoable step, each as applyEdit() makes
    // one: only the edited stretches are read and changed. The caret and the selection's
    // ends keep their place in the text around them (TextEdits::movedOffset): before an
    // edit, or at the start of a stretch that is replaced, they stay; inside a replaced
    // stretch they go to the end of its new text; after it they move with the text. The
    // view does not scroll for it.
    //
    // Many edits (a rename's links in a long note) are made in batches over several turns
    // of the event loop, no turn longer than about editTurnBudget() ms; until the last is
    // in (editsUnderWay()), input and commands wait as they wait for a text coming in, and
    // land in order afterwards. `done` is told once they are all in (true), or when a new
    // text took the place of the one they were made to first (false); at once when they
    // took one turn.
    void applyEdits(const QList<TextEdit>& edits, std::function<void()> undoWith = {},
                    std::function<void()> redoWith = {}, bool continuing = false,
                    std::function<void(bool whole)> done = {});
    // Edits whose stretches lie within this many units, at most batchEdits of them, are
    // made as one edit block: the mapping and the styling read each stretch once, and
    // never the text between edits further apart.
    static constexpr qsizetype batchSpan = qsizetype(1) << 16;
    static constexpr qsizetype batchEdits = 512;
    static constexpr int defaultEditTurnBudgetMs = 20;
    // Whether edits of applyEdits() are still to be made, in a later turn.
    bool editsUnderWay() const;

    // A text of longPasteLength units or more pasted or dropped goes in over several
    // turns (editortextviewpaste.cpp): pieces of loadPieceLength() units and
    // loadPieceLines() lines at most, within editTurnBudget() a turn, one step of the undo
    // history, stored as they go in. Until the last is in (pasteUnderWay()), what is
    // given to the note (input, commands, saves, changes made elsewhere) waits in its
    // queue, which counts as draining, and lands in order afterwards.
    static constexpr qsizetype longPasteLength = qsizetype(1) << 19;
    // A text this long coming in, or a paste making the text this long, goes in with the
    // heap's large free blocks held (see HeldFreeBlocks).
    static constexpr qsizetype growingTextLength = qsizetype(1) << 22;
    bool pasteUnderWay() const { return m_longPaste || m_givingPastePiece; }
    // The change reported is a piece after the paste's first, joining its step.
    bool pastePieceJoinsStep() const { return m_givingPastePiece && m_pastePieceJoins; }
    // The rest of a paste under way at once (for whoever needs the text whole now, or a
    // note about to be left), then what waited for it.
    void finishPasteUnderWay();
    int editTurnBudget() const { return m_editTurnBudgetMs; }
    // Another budget (tests use 0: one batch a turn).
    void setEditTurnBudget(int milliseconds) { m_editTurnBudgetMs = std::max(milliseconds, 0); }
    // A rename's link edits (ascending, as applyEdits() takes them) taken into the text as
    // no step of the undo history (see editortextviewhistory.cpp): every step of the
    // history, done or undone, is made again on the text with the new links (`editsOf`
    // gives the link edits of any text of the note, each line's read alone), so that undo
    // and redo take back and bring back the user's steps at their places in the new text,
    // and never the old links. With no edits, only the history takes the new links. The
    // work goes on over as many turns as it takes (editsUnderWay() meanwhile, as for
    // applyEdits()); `done` is told as for applyEdits(). The caret and the selection stay
    // with their text, and the view does not scroll for it.
    using LinkEdits = std::function<QList<TextEdit>(QStringView text)>;
    // Forgets every step of the undo history (done and undone); the text and the caret stay.
    void forgetHistory();
    void applyEditsOutsideHistory(const QList<TextEdit>& edits, const LinkEdits& editsOf,
                                  std::function<void(bool whole)> done = {});
    // The document text from `from` to `to`, at the cost of that stretch.
    QString documentTextSlice(qsizetype from, qsizetype to) const { return m_mapping.documentTextSlice(from, to); }
    // Selects from `anchor` to `caret` (document offsets) without scrolling: for a
    // selection that stays with its text through a change made elsewhere.
    void keepSelection(qsizetype anchor, qsizetype caret);
    // Where the change under way stands in the undo history: an edit, or an undo or redo
    // (while undo() or redo() runs).
    HistoryMove historyMove() const { return m_historyMove; }

    // Tab, Shift-Tab, Return and Escape are offered to this handler (the coordinator's)
    // as text commands before the view acts on them; true: handled, the view does
    // nothing more.
    using TextCommandHandler = std::function<bool(TextCommand command)>;
    void setTextCommandHandler(TextCommandHandler handler) { m_textCommandHandler = std::move(handler); }

public slots:
    // Undo and redo of the view's history. They give back a text in the shape it had
    // then, so nothing is mended after them: neither makes a step of its own, and redo
    // stays available after an undo. (They hide QPlainTextEdit's slots of the same
    // names, which the view's keys and context menu do not reach; a slot called by name,
    // as the Edit menu calls it, is this one.) While typed input waits, they wait in
    // turn with it (runInTurn), and so do Cut, Copy, Paste and Select All, from the Edit
    // menu and the context menu alike.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

public:
    // --- Focus registry and command targets --------------------------------------------

    // The editor focused last in a top-level window, while it still exists and is in
    // that window; null otherwise.
    static EditorTextView* lastFocused(const QWidget* window);
    // The editor of a window that window-wide commands reach: its last-focused editor,
    // else its focus widget when that is an editor, else the first visible editor in its
    // widget tree, else the first editor; null when it holds none.
    static EditorTextView* editorIn(QWidget* window);
    // The one editor that a command without a named target reaches: that of the active
    // window; when the active window holds no editor (or none is active), that of the
    // window whose editor was active last, while it is shown; else that of the only
    // shown window holding editors; else null.
    static EditorTextView* activeEditor();

    // --- Dictation ---------------------------------------------------------------------

    const std::optional<TextRange>& dictationAnchor() const { return m_dictationAnchor; }
    void setDictationAnchor(const std::optional<TextRange>& anchor) { m_dictationAnchor = anchor; }
    // Starts the desktop's dictation into this view. Linux offers no system dictation:
    // the answer is the message to show, and the anchor is cleared again.
    std::expected<void, QString> startDictation();

    // --- Input methods -----------------------------------------------------------------

    // What an input method reads of the text: the document's line around the caret,
    // whole (the rows of a long line joined), with offsets in that line, as a
    // QPlainTextEdit holding each line as one block answers. (Hides QPlainTextEdit's
    // function of the same name, which QInputMethod calls by name.)
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

    // --- Wrapping -----------------------------------------------------------------------

    // Lines longer than this (UTF-16 units) are not wrapped: QTextLayout looks for a
    // word boundary over the rest of such a line for every visual line it makes, which
    // grows with the square of the line's length (a minute and more for a line of a
    // million characters), while a line laid out unwrapped costs its length once.
    static constexpr qsizetype longestWrappedLine = 10'000;
    // Whether lines wrap at the width of the view: the word-wrap setting, unless the
    // text, as it was given (setDocumentText), holds a line longer than
    // longestWrappedLine; wrapping comes back with the next text that holds no such line.
    // An edit never changes the mode, whatever lines it makes or takes away: the change
    // would lay every block of the text out again at once, and the blocks an edit lays
    // out are never longer than EditorTextMapping::longestEditedBlock (a longer line is
    // cut into such blocks first), short enough to wrap at no cost worth a freeze. A
    // line an edit takes past the limit wraps on, a row ending where a block does.
    void setWordWrap(bool wrap);
    bool wordWrap() const { return m_wordWrap; }
    bool holdsOverlongLine() const { return m_holdsOverlongLine; }

    // --- Gutter and padding ------------------------------------------------------------

    // Places the gutter in the left viewport margin (the view becomes its parent).
    void setGutter(LineNumberView* gutter);
    LineNumberView* gutter() const { return m_gutter; }
    void setGutterVisible(bool visible);
    bool gutterVisible() const { return m_gutterVisible; }
    // Space between the edges of the view and the text, in pixels; at least innerMargin.
    void setTextPadding(double padding);
    double textPadding() const { return m_textPadding; }

    // The blocks from the first one in sight to the last one in sight, laid out.
    QList<QTextBlock> blocksInSight() const;
    // At least the blocks in sight, found without laying any out: from the first one in
    // sight, as many as lines half the font's height would fill the viewport with.
    QList<QTextBlock> blocksMaybeInSight() const;
    // Called at the start of every paint of the text, before the blocks are drawn (the
    // coordinator lays the formats of blocks coming into sight here).
    void setBeforePaint(std::function<void()> hook) { m_beforePaint = std::move(hook); }

    // --- Highlights --------------------------------------------------------------------

    // Extra selections by kind; all kinds are shown together.
    void setHighlights(const QString& kind, const QList<QTextEdit::ExtraSelection>& selections);
    void clearHighlights(const QString& kind);
    QList<QTextEdit::ExtraSelection> highlights(const QString& kind) const { return m_highlights.value(kind); }

    // --- Wikilinks ---------------------------------------------------------------------

    // The target of the wikilink under a point of the viewport, trimmed of white space
    // and line breaks, with "#" and its fragment when it has one ("Note#Heading",
    // "#Heading"); none when the point is not on a wikilink.
    std::optional<QString> wikilinkTarget(const QPoint& viewportPoint) const;

    // --- Dropped files -----------------------------------------------------------------

    static bool containsFileUrls(const QMimeData* mimeData);
    // The local-file URLs of the data, in order.
    static QList<QUrl> fileUrls(const QMimeData* mimeData);
    // Takes a file drop (or the drag over it) as a copy, never as a move; refuses a
    // drag that cannot be copied. Whether it was taken.
    static bool acceptFileDropAsCopy(QDropEvent& event);
    // How a top-level window's identity is found for the "targetWindowID" of a drop;
    // the window layer installs it. Without it drops carry no "targetWindowID".
    static void setWindowIdentity(std::function<quint64(QWidget* window)> identity);

    // --- Suggestions -------------------------------------------------------------------

    // Height of the panel for `count` suggestions: 44 per suggestion plus 50, at most 220.
    static int autocompletePanelHeight(int count);
    static constexpr int autocompletePanelWidth = 380;
    // Whether an accent colour counts as dark: 0.299 R + 0.587 G + 0.114 B < 0.55 in sRGB.
    static bool isAccentDark(const QColor& accent);
    // Tab while the panel shows: inserts the selected suggestion and clears the list.
    // False (nothing changes) without settings, when autocompletion may not run, when no
    // panel shows or nothing is selected.
    bool handleAutocompleteTab();
    // Inserts a suggestion's text at the start of the selection (a selection is not
    // replaced) as one undoable step and puts the caret after it.
    void insertAutocompleteSuggestion(const QString& text);
    bool isInsertingSuggestion() const { return m_isInsertingSuggestion; }
    // The suggestion panel window: made on first show and kept.
    QWidget* autocompleteWindow() const { return m_autocompleteWindow; }
    void showAutocompleteWindow();
    void hideAutocomplete();

    // --- Block quotes ------------------------------------------------------------------

    // Numbers of the blocks that get a block-quote bar: those where a match of
    // "^>\s*.+$" (over the whole text, lines ending at '\n') begins.
    QList<int> blockquoteBarBlocks() const;
    // The same among the blocks `first` to `last`, reading only the text around them:
    // back to where no match can run on into them (a match runs on over a line only
    // after a ">" that nothing but white space follows), on to the first line after
    // them that is not blank.
    QList<int> blockquoteBarBlocks(int first, int last) const;

signals:
    // Ctrl-click on a wikilink.
    void openWikilinkRequested(const QString& target);
    // The text changed by an edit (not by setDocumentText); documentText() is current.
    void editorTextChanged();
    // A text began or ended coming into the widget in pieces; and after each piece, the
    // share of it that is in.
    void textLoadingChanged(bool loading);
    void textLoadProgressed(double share);
    // Input or a command was held for the text shown (see runInTurn).
    void inputHeld();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The selection as the document has it: soft breaks (see EditorTextMapping) are no
    // line breaks of the copy.
    QMimeData* createMimeDataFromSelection() const override;
    // Whether a source holds text to paste or drop: a source without any (none at all,
    // an empty clipboard, only HTML, an image or files) puts nothing in.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What is kept of a text coming in pieces, of the edits of applyEdits() and of clicks
    // that wait for their turn (editortextviewturns.h).
    using MappedText = EditorTextViewTurns::MappedText;
    using PieceLoad = EditorTextViewTurns::PieceLoad;
    using EditsUnderWay = EditorTextViewTurns::EditsUnderWay;
    using HeldPoint = EditorTextViewTurns::HeldPoint;
    using HeldPress = EditorTextViewTurns::HeldPress;

    void recordFocus();
    void handleKeyPress(QKeyEvent* event);
    // Whether typed input waits: the text shown is coming in pieces or awaited, edits or a
    // long paste go in over several turns, input held before is still being handled, or
    // the owner of the text holds input that has not landed yet. holdInput keeps a copy
    // of an event for the owner, and handleHeldInput handles, in order, what the owner
    // holds.
    bool holdsInput() const
    {
        return m_pieceLoad || m_awaitingText || editsUnderWay() || m_longPaste || heldInput().isDraining()
            || !heldInput().isEmpty();
    }
    // Whether this view's text is there to take what was held for it.
    bool takesHeldInput() const;
    // Tells the note's HeldInput whether this view waits for its text.
    void noteTextState();
    void holdInput(const QEvent& event);
    void handleHeldInput();
    // Holds a command behind the input that waits, unless nothing waits or the command
    // comes from what is being handled in its turn; whether it was held.
    bool waitsForTurn(const std::function<void(EditorTextView&)>& command);
    HeldPoint holdPoint(const QPoint& viewportPoint) const;
    QTextCursor cursorAt(const HeldPoint& point) const;
    // Whether the text shown takes edits once its text is in: it is not read-only, or
    // only while it comes in.
    bool editableOnceIn() const;
    // A middle-click paste of the primary selection's text at a point, as QPlainTextEdit
    // makes it; and a drop of a text there (copied: a text dragged out of the view
    // before its turn came stays where it was).
    void pasteSelectionAt(const HeldPoint& point, const QString& text);
    void dropTextAt(const HeldPoint& point, const QString& text);
    std::optional<HeldPress> m_heldPress;
    bool holdsClicks() const;
    // Whether the release (or a double-click) was taken as held; the left button's
    // release after a held press always is.
    bool holdClickRelease(const QMouseEvent& event);
    void clickAt(const HeldPoint& press, const std::optional<HeldPoint>& release, bool extends);
    void selectWordAt(const HeldPoint& point);
    // The key's edit, made by the view (see editortextviewkeys.cpp): typed text (the
    // text QPlainTextEdit would take from the key, isTypedText), Return and Shift+Return
    // (the note's line break), Backspace, Delete, and the deletions of a word or the
    // rest of a line; true then.
    bool editForKey(const QKeyEvent& event);
    static bool isTypedText(const QKeyEvent& event);
    // What a key's edit did, for the key after it to join its step.
    enum class KeyEdit { typing, backspace, deletion, other };
    // Makes an edit at the caret (the cursor given is the caret) as one step, closed
    // before the caret is shown. An edit of a kind other than `other`, made with nothing
    // selected from where the edit before of the same kind left the caret, joins that
    // step: a run of typing, of Backspace or of Delete is one step.
    void editAsStep(KeyEdit kind, const std::function<void(QTextCursor&)>& edit);
    // Typed text, in place of the selection; in overwrite mode, in place of the
    // character after the caret (removeOverwrittenCharacter).
    void typeText(const QString& text);
    void removeOverwrittenCharacter(const QTextCursor& caret);
    // Backspace (forward false) and Delete: the selection, else the character before or
    // after the caret; at a soft break (which stands for nothing), the one beyond it.
    void deleteCharacter(bool forward);
    void deleteRange(int from, int to);
    // The editor range Ctrl+Backspace (forward false) or Ctrl+Delete takes from the
    // caret: to the word edge as in a block, over the soft breaks that cut the line; at
    // the line's start or end, its line break.
    std::pair<int, int> wordDeletion(int caret, bool forward) const;
    // The editor offset of the end of the document's line that holds a position (before
    // its line break; past soft breaks).
    int documentLineEnd(int position) const;
    // A key that extends the selection (Shift+Right, ...) whose move would leave a
    // selection of nothing but soft breaks, or only cross one: made here (over a soft
    // break the move goes on over the character beyond; a selection of nothing is a
    // caret), before QPlainTextEdit could hand that selection to the primary selection.
    bool selectForKey(const QKeyEvent& event);
    bool selectsOnlyCuts(const QTextCursor& cursor) const;
    bool selectionHoldsOnlyCuts() const { return selectsOnlyCuts(textCursor()); }
    // Left and Right that only crossed a soft break move on over the next character:
    // one key, one character of the file.
    void moveOnPastSoftBreak(const QKeyEvent& event, const QTextCursor& before);
    // Copy and Cut of a selection that holds no character of the file (only soft breaks)
    // do nothing, as without a selection: the clipboard keeps what it held. True then.
    bool copiesNothing(const QKeyEvent& event) const;
    // Drops text as QPlainTextEdit does, as one step closed before the caret is shown.
    void dropText(QDropEvent* event);
    // An input method's event, edited as QPlainTextEdit edits it, in the input method's
    // terms (the document's lines whole, see inputMethodQuery): a commit (or a
    // replacement) takes the selection out first, then replaces the stretch the input
    // method names, counted from the caret there, by the committed text, typed as a key's
    // text is (editAsStep); an end of the stretch outside the text is not taken, as
    // QTextCursor takes no position outside it. The text still being composed is shown
    // at the caret, and nowhere else; a selection the input method makes is counted from
    // the start of the caret's line.
    void takeInputMethodEvent(QInputMethodEvent* event);
    // Whether the mapping holds the text the widget holds (not while a text comes in
    // pieces): only then do the input method's terms reach the widget's text.
    bool mappingHoldsWidgetText() const;
    // The editor stretch a commit replaces, from the caret (with `takesSelection`, from
    // where the selection goes), `start` and `length` counted as QPlainTextEdit counts
    // them in the unbroken text (see EditorTextMapping): editor positions of the text as
    // it stands before the selection goes, `from` not after `to`.
    std::pair<int, int> inputMethodReplacement(const QTextCursor& caret, bool takesSelection, int start,
                                               int length) const;
    // The input method's selection attributes, counted from the start of the caret's
    // document line, as QPlainTextEdit takes them one after the other, turned into the
    // same selections counted from the start of the caret's block; other attributes as
    // they are.
    QList<QInputMethodEvent::Attribute> inputMethodAttributesInRows(
        const QList<QInputMethodEvent::Attribute>& attributes) const;
    bool rangeHoldsSoftBreak(qsizetype from, qsizetype to) const;
    void noteContentsChange(int position, int removed, int added);
    void syncFromEditor();
    // Brings the stretch the edits since the last sync touched back into the shape every
    // text of the view has, with edits joined to the last edit's undo step, which every
    // edit of the view makes an edit block (one Undo takes back the edit with them; an
    // undo or redo gives back a text already in shape, and nothing is done then):
    // - no character but a separator carries a mark;
    // - a soft break stands between two characters of a line, never next to another
    //   separator or at either end of the text (where it would show an empty row the
    //   file does not have): one that an edit left so is taken out;
    // - a CR break is never directly followed by an LF break, which would read back as
    //   one CR LF: the one in the stretch, else the LF one, becomes CR LF;
    // - no block is longer than EditorTextMapping::longestEditedBlock: a longer one is
    //   cut as a loaded line is, by soft breaks.
    void healEdit();
    // Joins a change to the undo step of the last edit (see healEdit).
    void joinLastStep(const std::function<void(QTextCursor&)>& change);
    void requestAutocompleteSuggestions();
    void observeAutocompleteSource();
    // With lineCount, the gutter is sized for that many lines instead of the current ones.
    void updateViewportMargins(std::optional<qsizetype> lineCount = std::nullopt);
    void applyWrapMode();
    // Whether QTextDocument holds the mapping's editor text (a long one judged by its
    // length and blocks).
    bool widgetHoldsMappedText() const;
    static qsizetype longestLineOf(const EditorTextMapping& mapping);
    // Settles the wrapping, the gutter's width and the scroll bar for the mapped text
    // before the widget takes it; whether the bar was shown for it.
    bool prepareForText(qsizetype longestLine);
    // QPlainTextEdit::setPlainText, which gives the whole text the caret's character
    // format: the caret is given a format without a mark first (in an empty block it has
    // the mark of the separator before it), so that only markLoadedSeparators marks.
    void takePlainText(const QString& text);
    // The end of setDocumentText, once the widget holds the whole text; with `mark`, its
    // separators are marked then (a text given in pieces marks each as it comes).
    void textIsIn(bool mark = true);
    // Marks the separators of index `first` to `last` (not included) of a text the
    // widget just took with the breaks the mapping gives them (see SeparatorMarks).
    void markLoadedSeparators(qsizetype first, qsizetype last);
    void startPiecewiseLoad(const QString& text, std::optional<EditorTextMapping::Break> newLineBreak);
    // Takes the mapping made on the pool thread and gives the first piece.
    void takeMapping();
    void giveNextPiece();
    // Ends a load in pieces: the rest given (or, with `given` false, left out because a
    // new text takes its place).
    void endPiecewiseLoad(bool given);
    void applyHighlights();
    void drawBlockquoteIndicators(const QRect& dirty);
    // The edits of applyEdits() (see editortextviewedits.cpp): batches until the turn's
    // budget is spent, the rest in the next turn; one batch; all that are left at once
    // (for whoever needs the text whole now); those left let go, as a new text is taken.
    void makeEditsInTurn();
    void makeEditBatch();
    void finishEditsUnderWay();
    void dropEditsUnderWay();
    // A long paste (see pasteUnderWay(), editortextviewpaste.cpp): `text` put in at `at`
    // (in place of its selection) after taking out the selection of `moved` (a text
    // dragged within the view); false for a text short enough to go in at once. The
    // pieces given in a turn; one piece; the rest let go, as a new text is taken.
    bool startLongPaste(const QTextCursor& at, const QString& text, std::optional<QTextCursor> moved = std::nullopt);
    void givePastePieces();
    void givePastePiece();
    void dropPasteUnderWay();

    AppSettings* m_settings = nullptr;
    std::optional<QString> m_splitColumnTag;
    std::optional<TextRange> m_dictationAnchor;
    QPointer<QWidget> m_autocompleteWindow;
    QPointer<QWidget> m_autocompletePanel;
    QPointer<QPropertyAnimation> m_autocompleteFade;
    bool m_isInsertingSuggestion = false;
    bool m_applyingEdit = false;
    // The steps of the history that carry a change made with their edit (applyEdits()'s
    // undoWith and redoWith), shared with those steps (see historyremake.h).
    std::shared_ptr<CompanionSteps> m_companionSteps;
    // The history being made again over a rename's links, a phase at a time (see
    // editortextviewhistory.cpp), while it is.
    std::shared_ptr<HistoryRemake> m_remake;
    QTimer* m_remakeTimer = nullptr;
    void remakeHistoryInTurn();
    void remakeHistoryNextTurn();
    void endRemake(bool whole);
    // One step of the history back or forward; whether the history moved, and whether
    // the text changed.
    bool walkHistory(bool back, bool* changed);
    // Takes the last change of the text (a step walked) into the remake's link edits;
    // the step as a replacement of the text before it with the new links (whole lines).
    TextEdit relinkLastChange();
    // An undo or redo is under way: nothing is mended after it.
    bool m_restoring = false;
    HistoryMove m_historyMove = HistoryMove::edit;
    // The step the last key's edit made, while nothing else changed the text since.
    struct KeyStep {
        KeyEdit kind = KeyEdit::other;
        int caret = 0;
        int undoSteps = 0;
        quint64 generation = 0;
    };
    std::optional<KeyStep> m_keyStep;
    // A key's step is being made: the caret's moves are the edit's own.
    bool m_makingKeyStep = false;

    EditorTextMapping m_mapping;
    bool m_loading = false;
    quint64 m_pieceLoadSerial = 0;
    // Counts the texts taken (setDocumentText).
    quint64 m_takenTexts = 0;
    // The points held while a text comes in: they keep their place while its pieces are
    // put in at them (the first piece goes where an empty text's point is, the others at
    // the end), and move with edits again once the text is in, before what waits lands.
    mutable QList<std::weak_ptr<QTextCursor>> m_anchorsWhileLoading;
    std::optional<PieceLoad> m_pieceLoad;
    // The owner of the text shown, whose HeldInput keeps what waits for it (the view's
    // own without one); the connection to that HeldInput's appended().
    QPointer<QObject> m_inputOwner;
    QPointer<HeldInput> m_held;
    QMetaObject::Connection m_heldInputConnection;
    QMetaObject::Connection m_heldTurnConnection;
    bool m_awaitingText = false;
    // One of the held inputs is being handled: what it does runs at once.
    bool m_inHeldTurn = false;
    qsizetype m_piecewiseLoadLength = defaultPiecewiseLoadLength;
    qsizetype m_loadPieceLength = defaultLoadPieceLength;
    qsizetype m_loadPieceLines = defaultLoadPieceLines;
    QTimer* m_pieceTimer = nullptr;
    // The edits since the last sync, as the mapping took them in; the mapping is read
    // whole again when QTextDocument reported a change that does not fit its text.
    std::optional<EditorTextMapping::Change> m_pendingDocumentChange;
    std::optional<QString> m_pendingDocumentChangeText;
    std::optional<EditorTextMapping::Change> m_pendingEditorChange;
    std::optional<EditorTextMapping::Change> m_lastDocumentChange;
    std::optional<QString> m_lastDocumentChangeText;
    std::optional<EditorTextMapping::Change> m_lastEditorChange;
    bool m_mappingStale = false;
    // healEdit() is joining its edits to the last step: the changes they report are the
    // edit's own.
    bool m_healing = false;
    quint64 m_textGeneration = 0;
    // The history as the last applyEdit() left it: its undo steps and the text's
    // generation. A continuing edit joins that step only while both are unchanged.
    struct AppliedStep {
        int undoSteps = 0;
        quint64 generation = 0;
    };
    std::optional<AppliedStep> m_appliedStep;
    std::optional<EditsUnderWay> m_editsUnderWay;
    quint64 m_editsSerial = 0;
    QTimer* m_editsTimer = nullptr;
    // The paste under way (see longpaste.h); a piece of it is being given, after its first.
    struct LongPaste;
    std::unique_ptr<LongPaste> m_longPaste;
    bool m_givingPastePiece = false;
    bool m_pastePieceJoins = false;
    QTimer* m_pasteTimer = nullptr;
    int m_editTurnBudgetMs = defaultEditTurnBudgetMs;
    ChangeCheck m_changeCheck;
    TextCommandHandler m_textCommandHandler;

    bool m_wordWrap = true;
    bool m_holdsOverlongLine = false;

    QPointer<LineNumberView> m_gutter;
    bool m_gutterVisible = true;
    double m_textPadding = innerMargin;

    QHash<QString, QList<QTextEdit::ExtraSelection>> m_highlights;
    std::function<void()> m_beforePaint;
};
