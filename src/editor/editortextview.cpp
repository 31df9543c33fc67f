#include "editortextview.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "autocompletesource.h"
#include "dictationanchor.h"
#include "documents/wikilinks.h"
#include "editorlog.h"
#include "historyremake.h"
#include "linenumberview.h"
#include "linespacinglayout.h"
#include "longpaste.h"
#include "separatormarks.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"

namespace {

// The editor focused last in each top-level window. Entries are added or replaced;
// an entry whose window is gone is dropped, one whose editor is gone reads as none.
struct FocusEntry {
    QPointer<QWidget> window;
    QPointer<EditorTextView> editor;
};

QList<FocusEntry>& focusRegistry()
{
    static QList<FocusEntry> entries;
    return entries;
}

// The window whose editor was active or focused last.
QPointer<QWidget>& lastActiveEditorWindow()
{
    static QPointer<QWidget> window;
    return window;
}

bool holdsEditor(QWidget* window)
{
    return qobject_cast<EditorTextView*>(window) || window->findChild<EditorTextView*>();
}

} // namespace

EditorTextView::EditorTextView(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_companionSteps(std::make_shared<CompanionSteps>())
{
    // The text is laid out with the paragraph style's line spacing. Only the layout is
    // replaced, not the document: QPlainTextEdit set its document up not to be laid out
    // to a width before the view is first resized (setDocument() would lay the text out
    // to the width of the viewport not yet shown, and text set meanwhile would scroll to
    // its caret in that narrow layout). The view takes the new layout as its own at its
    // first resize.
    auto* textLayout = new LineSpacingLayout(document());
    textLayout->setPaintDevice(viewport());
    textLayout->setLongestBlockLaidOutAtEdit(int(EditorTextMapping::longestEditedBlock));
    document()->setDocumentLayout(textLayout);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    // The text margin is fixed before the first text: changing it later would be
    // recorded in the undo history.
    document()->setDocumentMargin(innerMargin);
    document()->clearUndoRedoStacks();
    document()->setModified(false);

    connect(document(), &QTextDocument::contentsChange, this, &EditorTextView::noteContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &EditorTextView::syncFromEditor);
    // A run of typing, Backspace or Delete goes on only from where its last key left the
    // caret, with nothing done between: a move of the caret by anything but the run's
    // own keys ends it, also one that comes back to the same place.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_makingKeyStep)
            m_keyStep.reset();
    });
    observeAutocompleteSource();
    setInputOwner(nullptr);
}

EditorTextView::~EditorTextView()
{
    if (m_held) {
        m_held->setReading(this, false);
        m_held->setComingIn(this, false);
        m_held->setPasting(this, false);
    }
    if (m_autocompleteWindow)
        delete m_autocompleteWindow.data();
}

void EditorTextView::setSettings(AppSettings* settings)
{
    if (m_settings == settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (!m_settings)
        return;
    connect(m_settings, &AppSettings::changed, this, [this](const QString& setting) {
        // Switching autocompletion off takes the suggestions away. A change that names
        // no setting re-reads them all.
        if (!SettingKey::concerns(setting, {SettingKey::enableAutocomplete}))
            return;
        if (m_settings->enableAutocomplete())
            return;
        if (AutocompleteSource* source = AutocompleteSource::shared())
            source->clearSuggestions();
        hideAutocomplete();
    });
    viewport()->update();
}

QString EditorTextView::columnName() const
{
    return m_splitColumnTag.value_or(QStringLiteral("single"));
}

// --- Text ------------------------------------------------------------------------------

qsizetype EditorTextView::longestLineOf(const EditorTextMapping& mapping)
{
    // The document's lines: a line cut by soft breaks is as long as its blocks and
    // breaks together, so that it is shown unwrapped, cut only where the mapping cut it.
    qsizetype longest = 0;
    qsizetype lineStart = 0;
    const QList<qsizetype>& separators = mapping.separatorOffsets();
    const QList<EditorTextMapping::Break>& breaks = mapping.breaks();
    qsizetype softBreaks = 0; // in the line so far
    for (qsizetype i = 0; i < separators.size(); ++i) {
        if (i < breaks.size() && breaks[i] == EditorTextMapping::Break::soft) {
            ++softBreaks;
            continue;
        }
        longest = std::max(longest, separators[i] - lineStart - softBreaks);
        lineStart = separators[i] + 1;
        softBreaks = 0;
    }
    return std::max(longest, mapping.editorLength() - lineStart - softBreaks);
}

void EditorTextView::setDocumentText(const QString& text, std::optional<EditorTextMapping::Break> newLineBreak)
{
    dropEditsUnderWay();
    dropPasteUnderWay();
    if (m_pieceLoad)
        endPiecewiseLoad(false);
    ++m_takenTexts;
    // Whoever takes the text now (the styling, the pane) takes it at this generation;
    // a text that comes in pieces stays the same text until it is all in.
    ++m_textGeneration;
    if (text.size() >= m_piecewiseLoadLength) {
        startPiecewiseLoad(text, newLineBreak);
        return;
    }
    m_mapping = EditorTextMapping(text, newLineBreak);
    m_loading = true;
    const bool barBeforeText = prepareForText(longestLineOf(m_mapping));
    takePlainText(m_mapping.editorText());
    if (barBeforeText)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textIsIn();
}

bool EditorTextView::prepareForText(qsizetype longestLine)
{
    // The wrapping and the gutter's width are settled for the new text before the widget
    // takes it, so that it is laid out once: a change of either afterwards lays every
    // block out again and leaves each with a layout of its own (a few hundred bytes a
    // line), and an overlong line would be wrapped before anyone could stop it.
    m_holdsOverlongLine = longestLine > longestWrappedLine;
    const qsizetype lineCount = m_mapping.breaks().size() - m_mapping.softBreakCount() + 1;
    const bool marginsChange =
        m_gutter && m_gutterVisible && m_gutter->requiredWidth(lineCount) != m_gutter->computedWidth();
    const bool wrapChanges = (lineWrapMode() == WidgetWidth) != (m_wordWrap && !m_holdsOverlongLine);
    if ((marginsChange || wrapChanges) && document()->characterCount() > 1)
        setPlainText(QString()); // the old text need not be laid out again
    if (marginsChange)
        updateViewportMargins(lineCount);
    applyWrapMode();
    // A text taller than the viewport brings the vertical scroll bar, which narrows the
    // viewport; QPlainTextEdit then lays the whole text out again for the new width and
    // gives every block a layout object of its own (a few hundred bytes a line, seconds
    // for millions of lines). Every line is at least one line high, so when the lines
    // alone overflow the viewport the bar is shown first, while the view is still
    // empty, and the text is laid out once, at its final width.
    const bool barBeforeText = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisible()
        && isVisible() && lineCount > viewport()->height() / std::max(1, fontMetrics().lineSpacing());
    if (barBeforeText) {
        if (document()->characterCount() > 1)
            setPlainText(QString());
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    return barBeforeText;
}

void EditorTextView::takePlainText(const QString& text)
{
    QTextCursor caret = textCursor();
    if (caret.hasSelection() || SeparatorMarks::isMarked(caret.charFormat())) {
        caret.clearSelection();
        // Without a selection the format stays with the caret, for what comes in next.
        caret.setCharFormat(SeparatorMarks::unmarked(caret.charFormat()));
        setTextCursor(caret);
    }
    setPlainText(text);
}

void EditorTextView::textIsIn(bool mark)
{
    m_loading = false;
    m_pendingDocumentChange.reset();
    m_pendingDocumentChangeText.reset();
    m_pendingEditorChange.reset();
    m_lastDocumentChange.reset();
    m_lastDocumentChangeText.reset();
    m_lastEditorChange.reset();
    m_mappingStale = false;
    // QTextDocument keeps every character of the editor form; should a Qt version ever
    // change one, the mapping follows the widget so the two never disagree.
    if (!widgetHoldsMappedText()) {
        qCWarning(lcEditor) << "The text widget changed characters of a loaded text of" << m_mapping.documentLength()
                            << "units; the view follows the widget";
        m_mapping.setEditorText(document()->toRawText());
    }
    if (mark)
        markLoadedSeparators(0, m_mapping.breaks().size());
}

void EditorTextView::markLoadedSeparators(qsizetype first, qsizetype last)
{
    const QList<EditorTextMapping::Break>& breaks = m_mapping.breaks();
    const EditorTextMapping::Break common = m_mapping.newLineBreak();
    last = std::min(last, breaks.size());
    if (std::all_of(breaks.cbegin() + std::min(first, last), breaks.cbegin() + last,
                    [common](EditorTextMapping::Break lineBreak) { return lineBreak == common; }))
        return;
    // The marks belong to the text as it was taken, not to an edit of it: they go in
    // with the history off (which empties it; a text just taken has none), and leave the
    // document unmodified.
    const bool loading = std::exchange(m_loading, true);
    const bool modified = document()->isModified();
    const bool undoRedo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    SeparatorMarks::markText(*document(), m_mapping, first, last);
    document()->setUndoRedoEnabled(undoRedo);
    document()->setModified(modified);
    m_loading = loading;
}

bool EditorTextView::widgetHoldsMappedText() const
{
    // QTextDocument changes a text only where it cuts it into blocks: the same length
    // and the same number of blocks mean it cut where the mapping did. A text of up to
    // a stretch is compared character by character as well; a longer one would be
    // copied out of the widget a stretch at a time, the dearest step of its opening.
    const qsizetype length = m_mapping.editorLength();
    if (document()->characterCount() - 1 != length
        || document()->blockCount() != m_mapping.separatorOffsets().size() + 1)
        return false;
    constexpr qsizetype stretch = 1 << 20;
    if (length > stretch)
        return true;
    return document()->toRawText() == m_mapping.editorText();
}

void EditorTextView::setWordWrap(bool wrap)
{
    m_wordWrap = wrap;
    applyWrapMode();
}

void EditorTextView::applyWrapMode()
{
    const bool wrap = m_wordWrap && !m_holdsOverlongLine;
    const auto mode = wrap ? WidgetWidth : NoWrap;
    const auto policy = wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (lineWrapMode() != mode)
        setLineWrapMode(mode);
    if (horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
}

void EditorTextView::noteContentsChange(int position, int removed, int added)
{
    if (m_loading || m_mappingStale)
        return;
    using Change = EditorTextMapping::Change;
    // Only the changed stretch is read. QTextDocument counts the paragraph separator
    // that closes its last block; the editor text has none.
    const qsizetype oldLength = m_mapping.editorLength();
    const qsizetype newLength = document()->characterCount() - 1;
    const qsizetype removedHere = std::clamp<qsizetype>(removed, 0, std::max<qsizetype>(oldLength - position, 0));
    const qsizetype addedHere = std::clamp<qsizetype>(added, 0, std::max<qsizetype>(newLength - position, 0));
    if (position < 0 || position > oldLength || position > newLength
        || oldLength - removedHere + addedHere != newLength) {
        m_mappingStale = true; // read whole at the sync
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(int(position + addedHere), QTextCursor::KeepAnchor);
    const QString inserted = cursor.selectedText();
    if (inserted.size() != addedHere) {
        m_mappingStale = true;
        return;
    }
    const Change editorChange{position, removedHere, addedHere};
    m_pendingEditorChange =
        m_pendingEditorChange ? Change::merged(*m_pendingEditorChange, editorChange, oldLength) : editorChange;
    const qsizetype documentLength = m_mapping.documentLength();
    // An edit block (a command, Replace All, an undo or redo of either) is reported as
    // one change from its first edit to its last: its separators are those the edits put
    // in and those between them that they kept, each with the break its mark gives.
    std::optional<EditorTextMapping::DocumentEdit> edit = m_mapping.replaceEditorText(
        position, removedHere, inserted,
        SeparatorMarks::breaksBetween(*document(), position, position + addedHere, m_mapping.newLineBreak()));
    if (!edit)
        return;
    if (m_pendingDocumentChange) {
        m_pendingDocumentChange = Change::merged(*m_pendingDocumentChange, edit->change, documentLength);
        m_pendingDocumentChangeText.reset();
    } else {
        m_pendingDocumentChange = edit->change;
        m_pendingDocumentChangeText = std::move(edit->text);
    }
}

void EditorTextView::syncFromEditor()
{
    // The changes healEdit() makes are reported with the edit that called for them.
    if (m_loading || m_healing)
        return;
    if (!m_restoring)
        healEdit();
    using Change = EditorTextMapping::Change;
    std::optional<Change> documentChange = std::exchange(m_pendingDocumentChange, std::nullopt);
    std::optional<QString> documentChangeText = std::exchange(m_pendingDocumentChangeText, std::nullopt);
    std::optional<Change> editorChange = std::exchange(m_pendingEditorChange, std::nullopt);
    if (m_mappingStale || m_mapping.editorLength() != document()->characterCount() - 1) {
        // A change came that did not fit the text as the mapping holds it: read it whole.
        m_mappingStale = false;
        const QString raw = document()->toRawText();
        // The styling looks at every block: QTextDocument may have made new ones anywhere.
        editorChange = Change{0, m_mapping.editorLength(), raw.size()};
        const qsizetype documentLength = m_mapping.documentLength();
        const QString before = m_mapping.documentText();
        m_mapping.setEditorText(raw,
                                SeparatorMarks::breaksBetween(*document(), 0, raw.size(), m_mapping.newLineBreak()));
        if (m_mapping.documentText() != before) {
            const Change wholeDocument{0, documentLength, m_mapping.documentText().size()};
            documentChange =
                documentChange ? Change::merged(*documentChange, wholeDocument, documentLength) : wholeDocument;
            documentChangeText.reset();
        }
    }
    if (!documentChange) {
        // A change of formats, not of the text, or one that put back what was there.
        // QTextDocument may have made new blocks all the same: the styling hears of them
        // with the next edit.
        m_pendingEditorChange = editorChange;
        return;
    }
    m_lastDocumentChange = documentChange;
    m_lastDocumentChangeText = std::move(documentChangeText);
    m_lastEditorChange = editorChange;
    ++m_textGeneration;
    emit editorTextChanged();
    // A long paste asks once, with its last piece.
    if (!m_isInsertingSuggestion && !m_applyingEdit && !m_longPaste)
        requestAutocompleteSuggestions();
}

// The wrapping is settled when a text is given, never by an edit: a change of the mode
// lays every block of the text out again in one turn (seconds in a long note), and no
// edit needs it, as what an edit lays out is a block of at most longestEditedBlock
// units (a longer one is cut first), which wraps as cheaply as it lays out unwrapped.
static_assert(EditorTextMapping::longestEditedBlock < EditorTextView::longestWrappedLine,
              "a block the layout lays out at an edit is never too long to wrap");

int EditorTextView::toEditorPosition(qsizetype documentOffset) const
{
    return int(m_mapping.toEditorOffset(documentOffset));
}

qsizetype EditorTextView::toDocumentOffset(int editorPosition) const
{
    return m_mapping.toDocumentOffset(editorPosition);
}

TextRange EditorTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = toDocumentOffset(cursor.selectionStart());
    const qsizetype end = toDocumentOffset(cursor.selectionEnd());
    return TextRange{start, end - start};
}

void EditorTextView::setSelectedRange(TextRange range)
{
    finishLoadingText();
    const TextRange wanted = DictationAnchor::adjustedSelection(range, m_dictationAnchor, documentLength());
    const TextRange target = wanted.clampedTo(documentLength());
    QTextCursor cursor = textCursor();
    cursor.setPosition(toEditorPosition(target.location));
    cursor.setPosition(toEditorPosition(target.location + target.length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool EditorTextView::replaceCharacters(TextRange range, const QString& text)
{
    finishLoadingText();
    const TextRange target = range.clampedTo(documentLength());
    if (m_changeCheck && !m_changeCheck(target, text))
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(toEditorPosition(target.location));
    cursor.setPosition(toEditorPosition(target.location + target.length), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(text, SeparatorMarks::insertionFormat(cursor));
    cursor.endEditBlock();
    // The cursor moved with whatever the step's close mended (see healEdit).
    setTextCursor(cursor);
    return true;
}

void EditorTextView::applyEditorEdits(const QList<EditorEdit>& edits, int selectFrom, int selectTo)
{
    finishLoadingText();
    // From the caret: the undo history takes the caret's place before the step for the
    // place an Undo leaves the caret (a cursor at the start of the text would have it
    // left there).
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    for (const EditorEdit& edit : edits) {
        const int last = std::max(0, document()->characterCount() - 1);
        cursor.setPosition(std::clamp(edit.from, 0, last));
        cursor.setPosition(std::clamp(edit.to, 0, last), QTextCursor::KeepAnchor);
        if (edit.text.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(edit.text, SeparatorMarks::insertionFormat(cursor));
    }
    // The selection is held by cursors of the document, which move with whatever the
    // step's close mends (see healEdit).
    const int last = std::max(0, document()->characterCount() - 1);
    QTextCursor anchor(document());
    anchor.setPosition(std::clamp(selectFrom, 0, last));
    QTextCursor head(document());
    head.setPosition(std::clamp(selectTo, 0, last));
    cursor.endEditBlock();
    QTextCursor selection(document());
    selection.setPosition(anchor.position());
    selection.setPosition(head.position(), QTextCursor::KeepAnchor);
    setTextCursor(selection);
}

// --- Focus registry ------------------------------------------------------------------------

void EditorTextView::recordFocus()
{
    QWidget* top = window();
    auto& entries = focusRegistry();
    entries.removeIf([](const FocusEntry& entry) { return entry.window.isNull(); });
    const auto found =
        std::find_if(entries.begin(), entries.end(), [top](const FocusEntry& entry) { return entry.window == top; });
    if (found != entries.end())
        found->editor = this;
    else
        entries.append(FocusEntry{top, this});
    lastActiveEditorWindow() = top;
}

EditorTextView* EditorTextView::lastFocused(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (const FocusEntry& entry : std::as_const(focusRegistry())) {
        if (entry.window != window)
            continue;
        EditorTextView* editor = entry.editor.data();
        return editor && editor->window() == window ? editor : nullptr;
    }
    return nullptr;
}

EditorTextView* EditorTextView::editorIn(QWidget* window)
{
    if (!window)
        return nullptr;
    if (EditorTextView* editor = lastFocused(window))
        return editor;
    if (auto* editor = qobject_cast<EditorTextView*>(window->focusWidget()))
        return editor;
    if (auto* editor = qobject_cast<EditorTextView*>(window))
        return editor;
    const QList<EditorTextView*> editors = window->findChildren<EditorTextView*>();
    for (EditorTextView* editor : editors)
        if (editor->isVisibleTo(window))
            return editor;
    return editors.isEmpty() ? nullptr : editors.first();
}

EditorTextView* EditorTextView::activeEditor()
{
    QWidget* active = QApplication::activeWindow();
    if (EditorTextView* editor = editorIn(active))
        return editor;
    QWidget* last = lastActiveEditorWindow().data();
    if (last && last != active && last->isVisible())
        if (EditorTextView* editor = editorIn(last))
            return editor;
    QWidget* only = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible() || !holdsEditor(window))
            continue;
        if (only)
            return nullptr;
        only = window;
    }
    return editorIn(only);
}

bool EditorTextView::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        lastActiveEditorWindow() = window();
    return QPlainTextEdit::event(event);
}

void EditorTextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    recordFocus();
}

// --- Dictation -----------------------------------------------------------------------------

std::expected<void, QString> EditorTextView::startDictation()
{
    m_dictationAnchor.reset();
    return std::unexpected(L10n::f(QStringLiteral("editor.dictation.not_available")));
}

// --- Keys and clicks -----------------------------------------------------------------------

std::optional<QString> EditorTextView::wikilinkTarget(const QPoint& viewportPoint) const
{
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    const QTextBlock block = cursor.block();
    if (!block.isValid() || !block.layout())
        return std::nullopt;
    // The character under the point, not the caret position nearest to it.
    const QPointF local = QPointF(viewportPoint) - contentOffset() - blockBoundingGeometry(block).topLeft();
    int inBlock = cursor.positionInBlock();
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (local.y() >= line.y() && local.y() < line.y() + line.height()) {
            inBlock = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            break;
        }
    }
    const qsizetype index = toDocumentOffset(block.position() + inBlock);
    const QList<DocumentLink> links = Wikilinks::wikilinks(documentText());
    for (const DocumentLink& link : links) {
        if (link.range.location > index)
            break;
        if (index < link.range.location + link.range.length)
            return link.fragment ? link.target + u'#' + *link.fragment : link.target;
    }
    return std::nullopt;
}
