// EditorTextView: a long text mapped on a pool thread and given to the widget in pieces
// between turns of the event loop.
//
// QTextDocument takes text at a few megabytes per 100 ms with its blocks made and laid
// into the plain-text layout, and the mapping of a text of hundreds of megabytes takes
// seconds too; taken whole on the main thread, such a note held the window (and the
// scripting interface) for seconds. Appended in whole lines at the end, each piece costs
// its own length: the blocks already in are not touched, nor laid out again.

#include "editortextview.h"

#include <QFutureWatcher>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "editorlog.h"
#include "linenumberview.h"
#include "separatormarks.h"

double EditorTextView::loadedShare() const
{
    if (!m_pieceLoad || m_mapping.editorLength() == 0)
        return m_pieceLoad ? 0.0 : 1.0;
    return double(m_pieceLoad->given) / double(m_mapping.editorLength());
}

void EditorTextView::startPiecewiseLoad(const QString& text, std::optional<EditorTextMapping::Break> newLineBreak)
{
    if (!m_pieceTimer) {
        m_pieceTimer = new QTimer(this);
        m_pieceTimer->setSingleShot(true);
        m_pieceTimer->setInterval(0);
        connect(m_pieceTimer, &QTimer::timeout, this, &EditorTextView::giveNextPiece);
    }
    PieceLoad load;
    load.serial = ++m_pieceLoadSerial;
    load.wasReadOnly = isReadOnly();
    load.wasUndoRedoEnabled = document()->isUndoRedoEnabled();
    qCInfo(lcEditor) << "Mapping a text of" << text.size() << "units away from the window, then giving it in pieces";
    load.mapped = QtConcurrent::run([text, newLineBreak] {
        MappedText mapped;
        mapped.mapping = EditorTextMapping(text, newLineBreak);
        mapped.longestLine = longestLineOf(mapped.mapping);
        return mapped;
    });
    m_pieceLoad = std::move(load);
    noteTextState();
    // Nothing of the text before may be edited, nor taken for the new one, and nothing
    // may be typed into a text that is not all there.
    m_loading = true;
    m_mapping = EditorTextMapping();
    setReadOnly(true);
    if (document()->characterCount() > 1)
        setPlainText(QString());
    // A watcher of the view's own: gone with the view, and a text replaced meanwhile
    // is recognised by its serial.
    auto* watcher = new QFutureWatcher<MappedText>(this);
    const quint64 serial = m_pieceLoad->serial;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (m_pieceLoad && m_pieceLoad->serial == serial && m_pieceLoad->mapped.isValid())
            takeMapping();
    });
    watcher->setFuture(m_pieceLoad->mapped);
    emit textLoadingChanged(true);
}

void EditorTextView::takeMapping()
{
    MappedText mapped = m_pieceLoad->mapped.takeResult();
    m_pieceLoad->mapped = QFuture<MappedText>();
    m_mapping = std::move(mapped.mapping);
    if (m_mapping.editorLength() >= growingTextLength) {
        m_pieceLoad->heldFreeBlocks = std::make_shared<HeldFreeBlocks>();
        qCDebug(lcEditor) << "Holding" << m_pieceLoad->heldFreeBlocks->bytes()
                          << "bytes of free heap blocks while the text comes in";
    }
    m_pieceLoad->restoreScrollBarPolicy = prepareForText(mapped.longestLine);
    if (m_gutter)
        m_gutter->setExpectedLineCount(m_mapping.breaks().size() - m_mapping.softBreakCount() + 1);
    // The first piece as any text is taken: caret at the start, undo history empty.
    // The pieces after it are not recorded as edits.
    giveNextPiece();
}

void EditorTextView::giveNextPiece()
{
    if (!m_pieceLoad || m_pieceLoad->mapped.isValid())
        return;
    const qsizetype length = m_mapping.editorLength();
    const qsizetype from = m_pieceLoad->given;
    // Whole lines: the piece ends after a separator, so that no block is split (and
    // none laid out twice); a line longer than a piece goes in whole. Each block costs
    // QTextDocument about as much as a hundred characters: a piece holds at most
    // loadPieceLines() of them.
    qsizetype to = std::min(from + m_loadPieceLength, length);
    const QList<qsizetype>& separators = m_mapping.separatorOffsets();
    const qsizetype lastLine = m_mapping.separatorCountBefore(from) + m_loadPieceLines - 1;
    if (lastLine < separators.size())
        to = std::min(to, separators[lastLine] + 1);
    if (to < length) {
        const qsizetype lineStart = m_mapping.lineStart(to);
        if (lineStart > from) {
            to = lineStart;
        } else {
            const qsizetype next = m_mapping.separatorCountBefore(to);
            to = next < separators.size() ? separators[next] + 1 : length;
        }
    }
    const QString piece = m_mapping.editorTextSlice(from, to - from);
    if (from == 0) {
        takePlainText(piece);
        document()->setUndoRedoEnabled(false);
    } else {
        // At the end of the text, after the last piece's separator: the piece must not
        // take that separator's mark.
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(piece, SeparatorMarks::insertionFormat(end));
    }
    markLoadedSeparators(m_mapping.separatorCountBefore(from), m_mapping.separatorCountBefore(to));
    m_pieceLoad->given = to;
    if (to >= length) {
        endPiecewiseLoad(true);
        return;
    }
    emit textLoadProgressed(loadedShare());
    m_pieceTimer->start();
}

void EditorTextView::finishLoadingText()
{
    if (m_pieceLoad && m_pieceLoad->mapped.isValid()) {
        m_pieceLoad->mapped.waitForFinished();
        takeMapping();
    }
    while (m_pieceLoad)
        giveNextPiece();
    finishEditsUnderWay();
    finishPasteUnderWay();
}

void EditorTextView::endPiecewiseLoad(bool given)
{
    if (!m_pieceLoad)
        return;
    const PieceLoad load = *std::exchange(m_pieceLoad, std::nullopt);
    noteTextState();
    m_pieceTimer->stop();
    for (const std::weak_ptr<QTextCursor>& held : std::as_const(m_anchorsWhileLoading))
        if (const std::shared_ptr<QTextCursor> anchor = held.lock())
            anchor->setKeepPositionOnInsert(false);
    m_anchorsWhileLoading.clear();
    document()->setUndoRedoEnabled(load.wasUndoRedoEnabled);
    setReadOnly(load.wasReadOnly);
    if (load.restoreScrollBarPolicy)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (m_gutter)
        m_gutter->setExpectedLineCount(std::nullopt);
    // A text left out half-way is replaced at once by the caller: it is not checked.
    // What was typed for it stays with its owner, for when it is shown again.
    if (given)
        textIsIn(false); // each piece was marked as it came
    emit textLoadProgressed(1.0);
    emit textLoadingChanged(false);
    // What was typed meanwhile, in order, as it would have been handled had the text
    // been there at once.
    if (given)
        landHeldInput();
}
